/*
 * Checks that the progress window lays out its bar by the status text: at x 226 for a short text,
 * behind a longer one, at the left margin for none, while its right end stays 6 pixels inside the
 * window.
 */
#include "personnelcost/forms/ufHvUpdateProgress.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(HvUpdateProgressTest, TheBarFollowsTheText)
{
    TfHvUpdateProgress form;
    EXPECT_EQ(form.width(), 382);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));
    form.ManualStep(u"Lösche Zeilen..."_s, 0, 10);
    form.show();
    EXPECT_EQ(form.ProgressBar1()->x(), 226);
    EXPECT_EQ(form.ProgressBar1()->y(), 7);
    EXPECT_EQ(form.ProgressBar1()->width(), 382 - 226 - 6);
    // a longer text, shown while the window stands, moves the bar on behind it
    form.SetStatus(u"Generiere historische Datensätze "_s);
    EXPECT_GT(form.lbText()->geometry().right(), 226);
    // QRect::right() is left + width - 1, so + 1 gives the first pixel past the label and 4 is the
    // gap.
    EXPECT_EQ(form.ProgressBar1()->x(), form.lbText()->geometry().right() + 1 + 4);
    EXPECT_EQ(form.ProgressBar1()->x() + form.ProgressBar1()->width(), 382 - 6);
    form.SetStatus(u"Lösche Zeilen..."_s);
    EXPECT_EQ(form.ProgressBar1()->x(), 226);
    form.hide();
    // Without text the bar spans 382 - 6 - 6 = 370 pixels.
    form.ManualStep(QString(), 0, 10);
    form.show();
    EXPECT_EQ(form.ProgressBar1()->x(), 6);
    EXPECT_EQ(form.ProgressBar1()->width(), 382 - 6 - 6);
}
