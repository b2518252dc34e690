// The widget half of uWindows: font comparison, the mouse and the recent-file menu.
#include "foundation/forms/uWindowsGui.h"

#include "common/TestSettings.h"
#include "common/TestSupport.h"

#include <QtGui/QAction>
#include <QtGui/QFont>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A report name with an umlaut (Windows-1252 in the file) and an ampersand (a hot key
// sign in menus).
const QString Umlaut = u"/daten/Lohn & Gehalt \u00e4.HVD"_s;

class HistoryMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"historymenu"_s), u"Halvoni"_s);
    }
};

} // namespace

TEST(uWindowsGuiTest, SameFontWhenAnyAttributeAgrees)
{
    QFont a(u"Arial"_s, 10);
    QFont b = a;
    b.setBold(true);
    EXPECT_TRUE(SameFont(a, b)); // only the style differs

    QFont c(u"Courier"_s, 10);
    c.setItalic(true);
    EXPECT_TRUE(SameFont(a, c)); // the size agrees

    QFont d(u"Courier"_s, 14);
    d.setItalic(true);
    EXPECT_FALSE(SameFont(a, d)); // name, size, height and style differ

    QFont e(u"Courier"_s, 14);
    EXPECT_TRUE(SameFont(a, e)); // the style (none) agrees

    QFont f(u"arial"_s, 14);
    f.setUnderline(true);
    EXPECT_FALSE(SameFont(a, f)); // names compare with their case
}

TEST(uWindowsGuiTest, LeftButtonStateFollowsTheButton)
{
    QWidget window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow *handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint inside(40, 30);
    EXPECT_FALSE(IsLeftButtonDown());
    // through the window system, as a real button reaches the program
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_TRUE(IsLeftButtonDown());
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_FALSE(IsLeftButtonDown());
    // another button is not the left one
    QTest::mousePress(handle, Qt::RightButton, Qt::NoModifier, inside);
    EXPECT_FALSE(IsLeftButtonDown());
    QTest::mouseRelease(handle, Qt::RightButton, Qt::NoModifier, inside);
}

TEST_F(HistoryMenuTest, ShowsTheListAfterTheAnchor)
{
    QMenu menu;
    menu.addAction(u"Öffnen"_s);
    QAction *anchor = menu.addSeparator();
    QAction *old = menu.addAction(u"alt"_s);
    menu.addSeparator();
    QAction *quit = menu.addAction(u"Beenden"_s);

    // an empty list leaves no items, and removes those of an earlier fill
    FillHistoryMenu(anchor, {});
    EXPECT_EQ(menu.actions().size(), 4);
    EXPECT_FALSE(menu.actions().contains(old));

    AddHistoryFile(Umlaut);
    AddHistoryFile(u"neu"_s);
    QStringList clicked;
    FillHistoryMenu(anchor, [&](const QString &name) { clicked << name; });
    FillHistoryMenu(anchor, [&](const QString &name) { clicked << name; });
    const QList<QAction *> items = menu.actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items.at(2)->objectName(), u"mHistList00"_s);
    EXPECT_EQ(items.at(2)->text(), u"neu"_s);
    EXPECT_EQ(items.at(3)->objectName(), u"mHistList01"_s);
    EXPECT_EQ(items.at(3)->data().toString(), Umlaut);
    EXPECT_EQ(items.at(3)->text(), QString(Umlaut).replace(u"&"_s, u"&&"_s));
    EXPECT_EQ(items.at(3)->property("helpContext").toInt(), 19999);
    EXPECT_TRUE(items.at(4)->isSeparator());
    EXPECT_EQ(items.at(5), quit);

    items.at(3)->trigger();
    EXPECT_EQ(clicked, QStringList({Umlaut}));

    ClearHistoryMenu(anchor);
    EXPECT_EQ(menu.actions().size(), 4);
    EXPECT_EQ(menu.actions().last(), quit);
}
