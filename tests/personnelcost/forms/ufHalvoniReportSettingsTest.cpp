/*
 * Drives the dialog for a report's properties and compares what the grid holds before and after.
 * EditReportProperties covers the whole way from the grid into the fields and, on OK, back; tests
 * of a single field build the dialog themselves and fill it with SetProperties.
 * EditReportProperties blocks while its dialog is open, so the DialogScript that works the fields
 * has to exist before the call. The last test stands apart and looks at the about window.
 */
#include "personnelcost/forms/ufHalvoniReportSettings.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "personnelcost/forms/ufAboutHalvoni.h"
#include "personnelcost/report/uHalvoniPanel.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TestSupport;

namespace {

// The backslashes matter: on a system whose own separator is the slash, the caption must still
// find the file's name in such a path.
const QString kWindowsFileName = u"C:\\Berichte\\Kosten.HVD"_s;

class ReportSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        grid.FileName = kWindowsFileName;
        grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                            u"Personalkosten"_s);
        // Year * 100 + month; the dialog shows this one as 03.2024.
        grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202403);
        grid.SetReportDate(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                           FromQDate(QDate(2024, 3, 31)));
        grid.SetDurationBase(THalvoniGridChange(grid, u"Eigenschaften").Write(), 1);
        grid.SetFteBase(THalvoniGridChange(grid, u"Eigenschaften").Write(), 0);
        grid.SetSuppressNullValues(THalvoniGridChange(grid, u"Eigenschaften").Write(), true);
        grid.SetIgnoreNebenKst(THalvoniGridChange(grid, u"Eigenschaften").Write(), false);
        grid.SetUseArbeitnehmerBstArk(THalvoniGridChange(grid, u"Eigenschaften").Write(), true);
        // Comes last, after all the setters, so that the tests start from an unchanged grid and a
        // set flag can only come from what they do.
        grid.SetChanged(false);
    }

    // Changes every field of the open dialog.
    static void changeAll(QDialog &d)
    {
        typeInto(&d, u"edTitle"_s, u"Neuer Titel"_s);
        // Typed without the separator. Leaving the field is what brings it into the form 11.2024,
        // so the two steps belong together.
        typeInto(&d, u"edPeriod"_s, u"112024"_s);
        leave(&d, u"edPeriod"_s);
        child<QDateEdit>(&d, u"dtpDate"_s)->setDate(QDate(2024, 12, 31));
        choose(child<QComboBox>(&d, u"cbbDurationBase"_s), 2);
        choose(child<QComboBox>(&d, u"cbbFteBase"_s), 1);
        // A click turns a box over whatever it was, which is why the tests expect the opposite of
        // the earlier value and not a fixed one.
        child<QCheckBox>(&d, u"cbSuppressNullValues"_s)->click();
        child<QCheckBox>(&d, u"cbIgnoreNebenKst"_s)->click();
        child<QCheckBox>(&d, u"cbUseArbeitnehmerBstArk"_s)->click();
    }

    THalvoniGrid grid;
};

} // namespace

TEST_F(ReportSettingsTest, CaptionNamesTheFileWithoutItsFolder)
{
    TfHalvoniReportSettings dlg(kWindowsFileName);
    EXPECT_EQ(dlg.windowTitle(), u"Eigenschaften von \"Kosten.HVD\""_s);
    TfHalvoniReportSettings local(u"/home/u/Berichte/Lohn.HVD"_s);
    EXPECT_EQ(local.windowTitle(), u"Eigenschaften von \"Lohn.HVD\""_s);
}

TEST_F(ReportSettingsTest, OkWritesEveryFieldBack)
{
    const THalvoniReportProperties before = THalvoniReportProperties::FromGrid(grid);
    // Noted while the dialog is open, as its fields can't be read once EditReportProperties has
    // returned.
    bool periodRewritten = false;
    DialogScript script({[&](QDialog *d) {
        // Checks first that the grid's 202403 arrived in the dialog; otherwise the later
        // comparison could pass with fields that were never filled.
        EXPECT_EQ(child<QLineEdit>(d, u"edPeriod"_s)->text(), u"03.2024"_s);
        changeAll(*d);
        periodRewritten = child<QLineEdit>(d, u"edPeriod"_s)->text() == u"11.2024"_s;
        click(d, u"btOK"_s);
    }});
    EXPECT_TRUE(EditReportProperties(grid, nullptr));
    EXPECT_TRUE(periodRewritten);
    const THalvoniReportProperties after = THalvoniReportProperties::FromGrid(grid);
    EXPECT_EQ(after.ReportTitle, u"Neuer Titel"_s);
    EXPECT_EQ(after.ReportPeriod, 202411);
    EXPECT_EQ(ToQDate(after.ReportDate), QDate(2024, 12, 31));
    EXPECT_EQ(after.DurationBase, 2);
    EXPECT_EQ(after.FteBase, 1);
    EXPECT_EQ(after.SuppressNullValues, !before.SuppressNullValues);
    EXPECT_EQ(after.IgnoreNebenKst, !before.IgnoreNebenKst);
    EXPECT_EQ(after.UseArbeitnehmerBstArk, !before.UseArbeitnehmerBstArk);
    // The properties differ now, yet the grid's changed flag is expected to stay as SetUp left it.
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(Responder().beeps, 0);
}

// The same changes as in the OK test, so the difference in the outcome comes from the button
// alone.
TEST_F(ReportSettingsTest, CancelChangesNothing)
{
    const THalvoniReportProperties before = THalvoniReportProperties::FromGrid(grid);
    DialogScript script({[&](QDialog *d) {
        changeAll(*d);
        click(d, u"btCancel"_s);
    }});
    EXPECT_FALSE(EditReportProperties(grid, nullptr));
    EXPECT_EQ(THalvoniReportProperties::FromGrid(grid), before);
    EXPECT_FALSE(grid.Changed());
}

TEST_F(ReportSettingsTest, AMonthThirteenCannotBeLeftNorConfirmed)
{
    TfHalvoniReportSettings dlg(kWindowsFileName);
    dlg.SetProperties(THalvoniReportProperties::FromGrid(grid));
    QString leftWith;
    const ModalRun run = runModal(dlg, [&](QDialog &d) {
        typeInto(&d, u"edPeriod"_s, u"13.2024"_s);
        leave(&d, u"edPeriod"_s);
        // Read during the run, between leaving and OK, because it is the state right after leaving
        // that counts.
        leftWith = child<QLineEdit>(&d, u"edPeriod"_s)->selectedText();
        click(&d, u"btOK"_s);
    });
    EXPECT_EQ(leftWith, u"13.2024"_s); // selected for correction
    EXPECT_EQ(Responder().beeps, 2);   // on leaving and on OK
    EXPECT_TRUE(run.openAfterSteps);
}

TEST_F(ReportSettingsTest, TypingTheMonthInsertsTheSeparator)
{
    TfHalvoniReportSettings dlg(kWindowsFileName);
    dlg.SetProperties(THalvoniReportProperties::FromGrid(grid));
    auto *period = child<QLineEdit>(&dlg, u"edPeriod"_s);
    typeInto(period, u"0520"_s);
    EXPECT_EQ(period->text(), u"05.20"_s);
    // Seven characters are just the length of a month, the separator and a year, as in 05.2024.
    EXPECT_EQ(period->maxLength(), 7);
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edTitle"_s)->maxLength(), 50);
}

// Zero stands for "none" in both fields. A date field holds some date at all times, so merely
// opening the dialog and confirming could write one into the grid; the comparison shows that it
// doesn't.
TEST_F(ReportSettingsTest, UntouchedFieldsKeepAnEmptyPeriodAndDate)
{
    grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 0);
    grid.SetReportDate(THalvoniGridChange(grid, u"Eigenschaften").Write(), 0);
    const THalvoniReportProperties before = THalvoniReportProperties::FromGrid(grid);
    DialogScript script({[&](QDialog *d) { click(d, u"btOK"_s); }});
    EXPECT_TRUE(EditReportProperties(grid, nullptr));
    EXPECT_EQ(THalvoniReportProperties::FromGrid(grid), before);
}

// Needs no grid and therefore no fixture.
TEST(AboutHalvoniTest, SizeableWithTheProgramsLine)
{
    TfAboutHalvoni about;
    EXPECT_TRUE(about.windowTitle().startsWith(u"Halvonistat"_s));
    EXPECT_TRUE(about.isSizeGripEnabled());
    auto *list = about.findChild<QTreeWidget *>(u"dblDLLs"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->topLevelItemCount(), 1);
    // The list starts with the running program's own file, here the test program, so the name is
    // asked for and not written out.
    EXPECT_EQ(list->topLevelItem(0)->text(0),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}
