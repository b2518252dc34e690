#include "ui/DatabaseWaitDisplay.h"

#include "common/PaintLog.h"
#include "common/ProgressLog.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kWartet = u"Die Rechnung wird gespeichert – warte auf die Datenbank …"_s;

std::unique_ptr<Platform::IProgressSink> waitDisplay()
{
    return Platform::CreateProgressSink(Platform::TProgressDisplay::DatabaseWait);
}

// The window's thread blocks right after the text is set: the strip must be shown and painted
// before SetStatus returns, across the window's foot, and go with the display.
TEST(DatabaseWaitDisplayTest, PaintsTheTextOverTheWindowsFootAtOnce)
{
    QWidget window;
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)); // as the window of a user's command
    TestSupport::PaintLog seen(TDatabaseWaitDisplay::StripName());
    const TDatabaseWaitOver over(&window);
    std::unique_ptr<Platform::IProgressSink> display = waitDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(seen.log.isEmpty());

    display->SetStatus(kWartet); // no event loop runs after this
    EXPECT_EQ(seen.log, QStringList({u"gezeigt"_s, u"gemalt: "_s + kWartet}));
    auto *strip = window.findChild<QLabel *>(TDatabaseWaitDisplay::StripName());
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->geometry().bottom(), window.height() - 1);
    EXPECT_EQ(strip->width(), window.width());
    EXPECT_GE(strip->height(), strip->fontMetrics().height());

    display->Finish();
    EXPECT_EQ(seen.log.last(), u"versteckt"_s);
    EXPECT_FALSE(strip->isVisible());
    display.reset();
    EXPECT_EQ(window.findChild<QLabel *>(TDatabaseWaitDisplay::StripName()), nullptr);
}

// The display is the window's only while the scope lives; a scope without a window leaves the
// installed one, and a step on another thread gets none (it could not touch the window).
TEST(DatabaseWaitDisplayTest, ShowsOverItsWindowOnlyWhileTheScopeLives)
{
    TestSupport::ProgressLog installed(Platform::TProgressDisplay::DatabaseWait);
    QWidget window;
    window.show();
    {
        const TDatabaseWaitOver nowhere(nullptr);
        waitDisplay()->SetStatus(kWartet);
        EXPECT_EQ(installed.log, QStringList{kWartet});
    }
    {
        const TDatabaseWaitOver over(&window);
        std::unique_ptr<Platform::IProgressSink> display = waitDisplay();
        EXPECT_NE(dynamic_cast<TDatabaseWaitDisplay *>(display.get()), nullptr);
        bool none = false;
        std::thread([&none] { none = waitDisplay() == nullptr; }).join();
        EXPECT_TRUE(none);
    }
    waitDisplay()->SetStatus(kWartet);
    EXPECT_EQ(installed.log, QStringList({kWartet, kWartet}));
    // the progress of operations is another display
    EXPECT_EQ(Platform::CreateProgressSink(), nullptr);
}

} // namespace
