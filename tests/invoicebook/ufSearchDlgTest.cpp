// The search dialog: what it offers from the history and the options, the rules between
// its boxes, and what OK leaves in the options.
#include "invoicebook/forms/ufSearchDlg.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "invoicebook/SearchOptions.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SearchDlgTest, OffersTheHistoryAndTheLastOptions)
{
    // The options are one shared object that outlives the dialogs, so the test resets them first;
    // otherwise entries left by another test would show up in the history.
    TSearchOptions &o = SearchOptions();
    o = TSearchOptions();
    o.IgnoreCase = false;
    o.SearchNumeric = true;
    o.Expressions[0] = u"1190,00"_s;
    o.Expressions[1] = u"Müller"_s;
    // Slot 2 stays empty on purpose: the combo box still lists three entries, so a gap in the
    // history is skipped and does not end it.
    o.Expressions[3] = u"übersprungen"_s;
    TfSearchDlg dlg(nullptr, QPoint(40, 60));
    EXPECT_EQ(dlg.pos(), QPoint(40, 60));
    EXPECT_EQ(TestSupport::entries(dlg.ComboBox1()),
              (QStringList{u"1190,00"_s, u"Müller"_s, u"übersprungen"_s}));
    EXPECT_EQ(dlg.ComboBox1()->currentText(), u"1190,00"_s);
    EXPECT_FALSE(dlg.cbIgnoreCase()->isChecked());
    EXPECT_TRUE(dlg.cbSearchValue()->isChecked());
    EXPECT_TRUE(dlg.cbSearchValue()->isEnabled());
    // searching a number: case does not matter
    EXPECT_FALSE(dlg.cbIgnoreCase()->isEnabled());
}

TEST(SearchDlgTest, NumberBoxOnlyForNumbersAndOKTakesTheSearch)
{
    SearchOptions() = TSearchOptions();
    SearchOptions().IgnoreCase = true;
    TfSearchDlg dlg(nullptr, QPoint());
    // The lambda works on the dialog while it runs modally. The boxes follow the text as it
    // changes: "RE-2024" is no number and disables the number box, "12,50" enables it, and ticking
    // it then disables the case box.
    const auto run = TestSupport::runModal(dlg, [](TfSearchDlg &d) {
        d.ComboBox1()->setEditText(u"RE-2024"_s);
        EXPECT_FALSE(d.cbSearchValue()->isEnabled());
        EXPECT_TRUE(d.cbIgnoreCase()->isEnabled());
        d.ComboBox1()->setEditText(u"12,50"_s);
        EXPECT_TRUE(d.cbSearchValue()->isEnabled());
        d.cbSearchValue()->click();
        EXPECT_FALSE(d.cbIgnoreCase()->isEnabled());
        TestSupport::click(&d, u"btOK"_s);
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    const TSearchOptions &o = SearchOptions();
    EXPECT_TRUE(o.SearchNumeric);
    EXPECT_TRUE(o.SearchFloat);
    // The text is read with a decimal comma, so "12,50" becomes 12.5 and also sets SearchFloat.
    EXPECT_DOUBLE_EQ(o.Value, 12.5);
    EXPECT_EQ(o.Expressions[0], u"12,50"_s);

    // cancel leaves the options alone
    TfSearchDlg again(nullptr, QPoint());
    const auto cancelled = TestSupport::runModal(again, [](TfSearchDlg &d) {
        d.ComboBox1()->setEditText(u"anders"_s);
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(cancelled.result, QDialog::Rejected);
    EXPECT_EQ(SearchOptions().Expressions[0], u"12,50"_s);
    // The cancelled "anders" neither replaced the first entry nor pushed "12,50" down to the
    // second slot.
    EXPECT_EQ(SearchOptions().Expressions[1], QString());
}

} // namespace
