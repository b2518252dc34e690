// The non-activating progress window: its range, its steps and their wrap, and that it
// never takes the activation from the window the user works in.
#include "invoicebook/forms/ufProgessBar.h"

#include "common/TestSupport.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ProgressBarTest, RangeStepsAndWrap)
{
    // Setup has not run yet, so both calls must leave the window off and hidden.
    TfProgressBar bar;
    QProgressBar *p = bar.ProgressBar1();
    // steps before the set-up do nothing
    bar.IncProgress();
    bar.Progress(5);
    EXPECT_FALSE(bar.IsOn());
    EXPECT_FALSE(bar.isVisible());

    const struct
    {
        // A maximum that is not above the minimum is raised to the minimum plus one, so the range
        // is never empty: 1 to 1 ends at 2, and 5 to 3 ends at 6, while 0 to 10 stays as given.
        int min, max, expectedMax;
    } ranges[] = {{1, 1, 2}, {5, 3, 6}, {0, 10, 10}};
    for (const auto &r : ranges) {
        // The same window is set up again without being hidden in between, so Setup has to replace
        // the old range and put the value back to the new minimum.
        bar.Setup(nullptr, r.min, r.max);
        EXPECT_EQ(p->minimum(), r.min);
        EXPECT_EQ(p->maximum(), r.expectedMax);
        EXPECT_EQ(p->value(), r.min);
        EXPECT_TRUE(bar.IsOn());
    }

    bar.Setup(nullptr, 1, 3);
    bar.IncProgressWrapped();
    EXPECT_EQ(p->value(), 2);
    bar.IncProgressWrapped();
    EXPECT_EQ(p->value(), 3);
    // at the maximum the next step returns to the minimum
    bar.IncProgressWrapped();
    EXPECT_EQ(p->value(), 1);
    bar.Progress(3);
    EXPECT_EQ(p->value(), 3);
    bar.IncProgress();
    EXPECT_EQ(p->value(), 3) << "no step beyond the maximum without wrap";

    bar.HideProgress();
    EXPECT_FALSE(bar.IsOn());
    EXPECT_FALSE(bar.isVisible());
    bar.Progress(2);
    // The value is still the 3 from before HideProgress: a late step neither moves the hidden bar
    // nor brings the window back.
    EXPECT_EQ(p->value(), 3);
    EXPECT_FALSE(bar.isVisible());
}

TEST(ProgressBarTest, ShownCentredOverItsOwnerWithoutTakingTheFocus)
{
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    auto *edit = new QLineEdit(&owner);
    owner.show();
    // focusWidget() only reports a widget of the active window, so the owner is activated before
    // the edit gets the focus that the progress window must leave alone.
    QApplication::setActiveWindow(&owner);
    edit->setFocus();
    TfProgressBar bar;
    bar.Setup(&owner, 0, 100);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(bar.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    const QPoint centre = bar.geometry().center();
    EXPECT_NEAR(centre.x(), owner.geometry().center().x(), 2);
    EXPECT_NEAR(centre.y(), owner.geometry().center().y(), 2);
    for (int i = 0; i < 5; ++i)
        bar.IncProgressWrapped();
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

} // namespace
