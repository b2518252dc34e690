// The start-up window: its layout, the status shown at once and closing on a click.
#include "foundation/forms/uSplash.h"

#include "BuildVersion.h"
#include "common/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Only a press is sent, without a release, so the window has to react to the press itself.
// sendEvent delivers before it returns, so callers can check the result on the next line without
// running an event loop.
void clickOn(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

TEST(SplashTest, LaysOutPictureFrameTitleAndStatus)
{
    TfSplash splash;
    auto *image = splash.findChild<QLabel *>(QStringLiteral("Image1"));
    auto *panel = splash.findChild<QLabel *>(QStringLiteral("Panel1"));
    auto *status = splash.findChild<QLabel *>(QStringLiteral("lbStatus"));
    auto *shape = splash.findChild<QWidget *>(QStringLiteral("Shape1"));
    // findChild matches both type and object name and gives null otherwise, so renaming a child in
    // the form stops the test here, before a pointer is used.
    ASSERT_TRUE(image && panel && status && shape);

    const QSize picture = TfSplash::DefaultPicture().size();
    // The frame takes one pixel on each side: a 300x200 picture needs a 302x202 window and sits at
    // (1, 1).
    EXPECT_EQ(splash.size(), picture + QSize(2, 2));
    EXPECT_EQ(image->geometry(), QRect(QPoint(1, 1), picture));
    EXPECT_EQ(shape->geometry(), splash.rect());
    EXPECT_EQ(panel->geometry(), QRect(0, 0, splash.width(), 17));
    EXPECT_EQ(status->geometry().left(), 1);
    EXPECT_EQ(status->geometry().width(), splash.width() - 2);
    // QRect::bottom() is the last row inside the rectangle. In a window 100 high the rows end at
    // 99, so a bottom of 97 leaves rows 98 and 99 free.
    EXPECT_EQ(status->geometry().bottom(), splash.height() - 3); // 2 pixels above the edge
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Initialisierung..."));
    EXPECT_EQ(splash.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    // No title was set here, so the application name has to be the default.
    EXPECT_EQ(splash.Title(), QCoreApplication::applicationName());
}

TEST(SplashTest, ShowsEachStatusAtOnceAndClosesOnClick)
{
    TfSplash splash;
    splash.SetTitle(QStringLiteral("Lumerantis"));
    // Without this the isVisible() check after the click would pass even if the click did nothing.
    splash.show();
    auto *status = splash.findChild<QLabel *>(QStringLiteral("lbStatus"));
    ASSERT_TRUE(status);

    splash.SetStatus(QStringLiteral("Benutzer werden gelesen..."));
    EXPECT_EQ(status->text(), QStringLiteral("Benutzer werden gelesen..."));
    const QImage first = splash.grab().toImage();
    splash.SetStatus(QStringLiteral("Verbindung zur Datenbank wird geöffnet..."));
    EXPECT_EQ(splash.Status(), QStringLiteral("Verbindung zur Datenbank wird geöffnet..."));
    const QImage second = splash.grab().toImage();
    // The status line is what changed on screen; the title bar stays.
    const QRect line = status->geometry();
    EXPECT_NE(first.copy(line), second.copy(line));
    const QRect title(0, 0, splash.width(), 17);
    EXPECT_EQ(first.copy(title), second.copy(title));
    // the title bar is navy, the status text grey on white
    EXPECT_EQ(QColor(second.pixel(2, 2)), QColor(0, 0, 128));
    // One matching pixel is enough. Equal channels rule out navy (0, 0, 128), and the limit of 200
    // rules out the white background (255, 255, 255); (128, 128, 128) would pass.
    bool grey = false;
    const QImage statusPixels = second.copy(line);
    for (int y = 0; y < statusPixels.height() && !grey; ++y)
        for (int x = 0; x < statusPixels.width() && !grey; ++x) {
            const QColor c(statusPixels.pixel(x, y));
            grey = c.red() == c.green() && c.green() == c.blue() && c.red() < 200;
        }
    EXPECT_TRUE(grey);

    clickOn(splash.findChild<QLabel *>(QStringLiteral("Image1")));
    EXPECT_FALSE(splash.isVisible());
    // The start goes on after an early close; the status is still taken.
    splash.SetStatus(QStringLiteral("Fertig"));
    // The window lives on the stack, so closing may hide it but must not delete it.
    EXPECT_EQ(splash.Status(), QStringLiteral("Fertig"));
}

} // namespace
