/*
 * Checks the dialog that replaces one year by another in the period columns of a report. The
 * fixture puts two such columns into a grid; the tests open TfChangeYear on it, mostly through
 * scripted steps in runModal, and then read the periods from the columns and the messages and
 * beeps from the shared responder. A period is a number, year * 100 + month, so 202311 becoming
 * 202411 changes the year and keeps the month.
 */
#include "personnelcost/forms/ufChangeYear.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;

namespace {

// The default report with its period column, and a second one from 11.2023 to 02.2024.
class ChangeYearTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        // The cast gives null for a column of another class. The ASSERT after it ends the set-up
        // before the pointer is used.
        first = qobject_cast<TPersColObjRange *>(
            grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjRange"_s)));
        ASSERT_NE(first, nullptr);
        first->SetPeriodFrom(202201);
        first->SetPeriodTo(202212);
        grid.SetCol(grid.ColCount() - 1);
        // AddColumn answers with the index of the new column, and the object is fetched by that
        // index instead of assuming a place for it.
        second = qobject_cast<TPersColObjRange *>(grid.GetColObject(grid.AddColumn(
            THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjRange"_s)));
        ASSERT_NE(second, nullptr);
        // This range crosses a year's end, so its two periods bring two different years into the
        // list.
        second->SetPeriodFrom(202311);
        second->SetPeriodTo(202402);
    }

    THalvoniGrid grid;
    // Both point to objects the grid holds, so they are good only as long as their columns stay in
    // it.
    TPersColObjRange *first = nullptr;
    TPersColObjRange *second = nullptr;
};

TEST_F(ChangeYearTest, OffersTheYearsAndReplacesTheChosenOne)
{
    TfChangeYear dlg(grid);
    EXPECT_EQ(dlg.windowTitle(), u"Periodenspalten - Jahre ersetzen"_s);
    auto *years = child<QComboBox>(&dlg, u"cbOldYear"_s);
    auto *newYear = child<QLineEdit>(&dlg, u"edNewYear"_s);
    ASSERT_TRUE(years && newYear);
    // Four periods give three years: 2022 stands in both ends of the first column and is listed
    // once.
    EXPECT_EQ(entries(years), (QStringList{u"2022"_s, u"2023"_s, u"2024"_s}));
    EXPECT_EQ(newYear->text(), u"2022"_s);
    EXPECT_EQ(newYear->maxLength(), 4);

    const ModalRun run = runModal(dlg, [&](TfChangeYear &d) {
        // Entry 1 is 2023. Choosing it also puts 2023 into the new year's box, which is then typed
        // over.
        choose(years, 1);
        EXPECT_EQ(newYear->text(), u"2023"_s);
        typeInto(&d, u"edNewYear"_s, u"2024"_s);
        leave(&d, u"edNewYear"_s);
        click(&d, u"btnOK"_s);
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    // Only the start lies in 2023. It moves to 202411 while the end stays at 202402, so the range
    // now ends before it starts; the change is made all the same.
    EXPECT_EQ(second->PeriodFrom(), 202411);
    EXPECT_EQ(second->PeriodTo(), 202402);
    EXPECT_EQ(first->PeriodFrom(), 202201);
    ASSERT_EQ(Responder().messages.size(), 1);
    const QString message = Responder().messages[0].text;
    EXPECT_TRUE(message.startsWith(
        u"Es wurde bei 1 Periodenangaben das Jahr erfolgreich von 2023 auf 2024 geändert!"_s))
        << message.toStdString();
    // the column left running backwards is named
    EXPECT_TRUE(message.contains(second->ColumnName()));
    EXPECT_EQ(Responder().beeps, 0);
}

TEST_F(ChangeYearTest, CancelChangesNothing)
{
    TfChangeYear dlg(grid);
    const ModalRun run = runModal(dlg, [&](TfChangeYear &d) {
        typeInto(&d, u"edNewYear"_s, u"2030"_s);
        click(&d, u"btnCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_EQ(first->PeriodFrom(), 202201);
    EXPECT_EQ(first->PeriodTo(), 202212);
    EXPECT_EQ(second->PeriodFrom(), 202311);
    EXPECT_TRUE(Responder().messages.isEmpty());
}

// Tries an empty text, zero, letters and a negative number. The last is four characters long and
// so isn't stopped by the length limit of the box.
TEST_F(ChangeYearTest, RefusesANewYearThatIsNoYear)
{
    for (const QString &text : {u""_s, u"0"_s, u"abc"_s, u"-202"_s}) {
        // Each round starts from no beeps, so that 1 after leaving the box and 2 after OK hold for
        // every text.
        Responder().Reset();
        TfChangeYear dlg(grid);
        const ModalRun run = runModal(dlg, [&](TfChangeYear &d) {
            typeInto(&d, u"edNewYear"_s, text);
            leave(&d, u"edNewYear"_s);
            EXPECT_EQ(Responder().beeps, 1) << text.toStdString();
            click(&d, u"btnOK"_s);
        });
        // OK beeps again and keeps the dialog open; the run cancels it afterwards
        EXPECT_TRUE(run.openAfterSteps) << text.toStdString();
        EXPECT_EQ(Responder().beeps, 2);
        EXPECT_EQ(first->PeriodFrom(), 202201);
        EXPECT_EQ(second->PeriodFrom(), 202311);
        EXPECT_TRUE(Responder().messages.isEmpty());
    }
}

TEST_F(ChangeYearTest, WithoutFixedPeriodsItReportsAndCloses)
{
    for (TPersColObjRange *range : {first, second}) {
        // A dynamic period counts as no fixed one, so no year is left to offer.
        range->SetPeriodFromDynamic(true);
        range->SetPeriodToDynamic(true);
    }
    TfChangeYear dlg(grid);
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbOldYear"_s)->count(), 0);
    // Called without a script: the dialog has to report and close by itself, or the test would
    // wait here.
    const int result = dlg.exec();
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_EQ(Responder().messages[0].text,
              u"Es sind keine Periodenspalten mit absoluten Periodenangaben definiert!"_s);
    EXPECT_EQ(Responder().messages[0].type, mtError);
}

} // namespace
