// The progress form: manual steps, the animating thread that steps it only through
// the user-interface thread, and a clean end while the thread waits for a step; as the display
// of a run: hidden while the run is short, then painted over the window the run started in, and
// the user's cancel of a run that can stop.
#include "common/ProgressWindowProbe.h"
#include "common/TestSupport.h"

#include "ui/ufUpdateProgress.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Records every bar position and the thread that set it.
struct PositionLog
{
    explicit PositionLog(QProgressBar *bar)
    {
        QObject::connect(
            bar, &QProgressBar::valueChanged, bar,
            [this](int value) {
                values << value;
                if (QThread::currentThread() != qApp->thread())
                    ++offThread;
            },
            Qt::DirectConnection);
    }

    // Serves events until `count` positions arrived (a hung thread fails, not hangs).
    bool WaitFor(qsizetype count)
    {
        QDeadlineTimer deadline(20000);
        while (values.size() < count && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return values.size() >= count;
    }

    QList<int> values;
    int offThread = 0;
};

} // namespace

TEST(ProgressTest, StepRunsThroughTheRangeAndStartsAgainAtZero)
{
    TfUpdateProgress form;
    form.show();
    form.ManualStep(u"Übertragung..."_s, 0, 3);
    EXPECT_EQ(form.lbText()->text(), u"Übertragung..."_s);
    QStringList shown;
    for (int i = 0; i < 4; ++i) {
        form.Step();
        shown << form.lbText()->text();
    }
    EXPECT_EQ(shown, (QStringList{u"1/3"_s, u"2/3"_s, u"3/3"_s, u"0/3"_s}));
    EXPECT_EQ(form.Position(), 0);
}

TEST(ProgressTest, AutostepMovesTwoUnitsPerTickOnTheUserInterfaceThread)
{
    auto form = std::make_unique<TfUpdateProgress>();
    form->show();
    PositionLog log(form->ProgressBar1());
    form->Autostep(u"Sortiervorgang"_s, 0, 10, 1);
    ASSERT_NE(form->UpdateThread(), nullptr);
    ASSERT_TRUE(log.WaitFor(6));
    EXPECT_EQ(log.values.mid(0, 6), (QList<int>{2, 4, 6, 8, 10, 2}));
    EXPECT_EQ(log.offThread, 0);
    EXPECT_EQ(form->lbText()->text(), u"Sortiervorgang"_s);

    // a second call only changes the pace of the running thread
    TUpdateThread *thread = form->UpdateThread();
    form->Autostep(u"Sortiervorgang"_s, 0, 10, 3);
    EXPECT_EQ(form->UpdateThread(), thread);
    EXPECT_EQ(thread->Delay(), 3);
    // and a negative delay leaves it running as it is
    form->Autostep(u"Sortiervorgang"_s, 0, 10, -1);
    EXPECT_EQ(form->UpdateThread(), thread);
    EXPECT_EQ(thread->Delay(), 3);
    EXPECT_TRUE(thread->isRunning());

    form.reset();
    const qsizetype seen = log.values.size();
    QApplication::processEvents();
    EXPECT_EQ(log.values.size(), seen);
}

TEST(ProgressTest, NegativeDelayStartsNoThread)
{
    TfUpdateProgress form;
    form.Autostep(u"Drucken"_s, 0, 10, -1);
    EXPECT_EQ(form.UpdateThread(), nullptr);
    EXPECT_EQ(form.ProgressBar1()->maximum(), 10);
}

// The thread always hands over one step before it looks at the stop request, so the
// destruction below has to serve that step while it waits.
TEST(ProgressTest, DestructionWhileTheThreadWaitsForItsStepEndsCleanly)
{
    for (int max : {10, 0}) {
        SCOPED_TRACE(max);
        auto form = std::make_unique<TfUpdateProgress>();
        PositionLog log(form->ProgressBar1());
        form->Autostep(u"Berechnung läuft..."_s, 0, max, 0);
        QThread *thread = form->UpdateThread();
        ASSERT_NE(thread, nullptr);
        bool finished = false;
        QObject::connect(
            thread, &QThread::finished, thread, [&] { finished = true; }, Qt::DirectConnection);
        form.reset();
        EXPECT_TRUE(finished);
        // a range without a maximum is not stepped
        EXPECT_EQ(log.values.isEmpty(), max == 0);
    }
}

TEST(ProgressTest, BarStandsBehindTheTextOrAtTheLeftEdge)
{
    {
        TfUpdateProgress form;
        form.ManualStep(QString(), 0, 5);
        form.show();
        EXPECT_EQ(form.size(), QSize(283, 28));
        EXPECT_EQ(form.ProgressBar1()->geometry(), QRect(6, 8, 283 - 12, 14));
    }
    {
        TfUpdateProgress form;
        form.ManualStep(u"Daten laden..."_s, 0, 5);
        form.show();
        const QRect label = form.lbText()->geometry();
        EXPECT_EQ(label.topLeft(), QPoint(8, 8));
        EXPECT_EQ(form.ProgressBar1()->x(), label.x() + label.width() + 4);
        EXPECT_EQ(form.ProgressBar1()->x() + form.ProgressBar1()->width(), 283 - 6);
    }
    {
        // a run that names a long step while it shows: the window grows about its centre and
        // the bar keeps its room beside the text
        TfUpdateProgress form;
        form.ManualStep(u"Daten laden..."_s, 0, 5);
        form.move(300, 200);
        form.show();
        const QPoint centre = form.geometry().center();
        form.SetPosition(2,
                         u"Berechne die Summen der Formelspalten aller Ebenen des Berichts..."_s);
        const QRect label = form.lbText()->geometry();
        EXPECT_GT(form.width(), 283);
        EXPECT_LE(qAbs(form.geometry().center().x() - centre.x()), 1);
        EXPECT_EQ(form.ProgressBar1()->x(), label.x() + label.width() + 4);
        EXPECT_GE(form.ProgressBar1()->width(), 100);
        EXPECT_EQ(form.ProgressBar1()->x() + form.ProgressBar1()->width(), form.width() - 6);
    }
}

TEST(ProgressTest, ServesAsTheProgressDisplayOfLowerLayers)
{
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory({});
    EXPECT_EQ(Platform::CreateProgressSink(), nullptr);
    InstallUpdateProgressSink();
    std::unique_ptr<Platform::IProgressSink> sink = Platform::CreateProgressSink();
    ASSERT_NE(sink, nullptr);
    auto *form = dynamic_cast<TfUpdateProgress *>(sink.get());
    ASSERT_NE(form, nullptr);

    TestSupport::SteppedClock clock;
    sink->Start(100, u"Daten laden..."_s);
    clock.Advance(TfUpdateProgress::ShowDelayMs);
    EXPECT_EQ(form->ProgressBar1()->maximum(), 100);
    for (int i = 0; i < 3; ++i)
        sink->Step(1);
    sink->Step(99);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Position(), 1); // 102 wraps after 100 to 1
    EXPECT_EQ(form->lbText()->text(), u"Daten laden..."_s);
    // a calculation's passes move the bar with their own text; a reader shows its status
    sink->SetPosition(7, u"Summen berechnen"_s);
    EXPECT_EQ(form->Position(), 7);
    EXPECT_EQ(form->lbText()->text(), u"Summen berechnen"_s);
    sink->SetPosition(250, u"Formeln"_s);
    EXPECT_EQ(form->Position(), 100); // clamped to the range
    sink->SetStatus(u"Lade Datensatz 5000"_s);
    EXPECT_EQ(form->lbText()->text(), u"Lade Datensatz 5000"_s);
    EXPECT_EQ(form->Position(), 100);
    sink->Finish();
    EXPECT_FALSE(form->isVisible());
    sink.reset();
    Platform::SetProgressSinkFactory(previous);
}

TEST(ProgressTest, SharedFormIsForgottenWhenDestroyed)
{
    auto form = std::make_unique<TfUpdateProgress>();
    SetSharedUpdateProgress(form.get());
    EXPECT_EQ(SharedUpdateProgress(), form.get());
    form.reset();
    EXPECT_EQ(SharedUpdateProgress(), nullptr);
}

TEST(ProgressTest, ManyQuickStepsPaintTheBarOnlyNowAndThen)
{
    TfUpdateProgress form;
    form.Start(100, u"Daten laden..."_s);
    int changes = 0;
    QObject::connect(form.ProgressBar1(), &QProgressBar::valueChanged, &form,
                     [&changes] { ++changes; });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5000; ++i)
        form.Step(1);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(form.Position(), 5000 % 101); // every step counts
    EXPECT_LE(changes, elapsed / 40 + 2);   // but the bar moves every 40 ms at most
    form.Finish();
}

namespace {

// The window a run starts in, active.
struct OwnerWindow
{
    OwnerWindow()
    {
        window.setObjectName(u"owner"_s);
        window.setGeometry(200, 150, 640, 420);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
};

// Which call of a run comes first after the half second.
enum class TRunCall { Step, SetPosition, SetStatus, Cancelled };

void callOnce(Platform::IProgressSink &sink, TRunCall call)
{
    switch (call) {
    case TRunCall::Step:
        sink.Step(1);
        break;
    case TRunCall::SetPosition:
        sink.SetPosition(3, u"Summen berechnen"_s);
        break;
    case TRunCall::SetStatus:
        sink.SetStatus(u"Lade Datensatz 5000"_s);
        break;
    case TRunCall::Cancelled:
        (void)sink.Cancelled();
        break;
    }
}

} // namespace

// A run that ends within half a second of the platform clock never shows its window, so the
// window it runs in keeps the focus and nothing flickers.
TEST(ProgressTest, AShortRunNeverShowsItsWindow)
{
    OwnerWindow owner;
    TestSupport::SteppedClock clock;
    TestSupport::ProgressWindowSpy spy;
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable);
        TfUpdateProgress form;
        if (cancellable)
            form.AllowCancel();
        form.Start(20, u"Berechnung läuft..."_s);
        for (int i = 0; i < 20; ++i) {
            clock.Advance(TfUpdateProgress::ShowDelayMs / 20 - 1);
            for (const TRunCall call :
                 {TRunCall::Step, TRunCall::SetPosition, TRunCall::SetStatus, TRunCall::Cancelled})
                callOnce(form, call);
        }
        form.Finish();
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.shown, 0);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(QApplication::activeWindow(), &owner.window);
    }
}

// After half a second the run's next call shows the window, and it is on the screen when the
// call returns, before the run goes on (and may block): centred over the window the run was
// started in and standing over it, active and modal. Only a run that can stop has the button.
TEST(ProgressTest, ALongRunShowsItsWindowPaintedOverTheWindowItStartedIn)
{
    OwnerWindow owner;
    TestSupport::SteppedClock clock;
    for (const TRunCall call :
         {TRunCall::Step, TRunCall::SetPosition, TRunCall::SetStatus, TRunCall::Cancelled}) {
        for (const bool cancellable : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "call " << int(call) << ", can stop " << cancellable);
            TfUpdateProgress form;
            if (cancellable)
                form.AllowCancel();
            form.Start(10, u"Berechnung läuft..."_s);
            clock.Advance(TfUpdateProgress::ShowDelayMs - 1);
            callOnce(form, call);
            EXPECT_FALSE(form.isVisible());
            clock.Advance(1);
            callOnce(form, call);
            // no event processed since: what a blocked run leaves on the screen
            ASSERT_TRUE(form.isVisible());
            const QImage screen = TestSupport::OnScreen(form);
            ASSERT_FALSE(screen.isNull()) << "never painted";
            EXPECT_TRUE(screen == TestSupport::Drawn(form));
            EXPECT_EQ(form.geometry().center(), owner.window.frameGeometry().center());
            ASSERT_NE(form.windowHandle(), nullptr);
            EXPECT_EQ(form.windowHandle()->transientParent(), owner.window.windowHandle());
            EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(QApplication::activeWindow(), &form);
            EXPECT_EQ(form.btCancel()->isVisible(), cancellable);
            EXPECT_EQ(form.size(), QSize(283, cancellable ? 58 : 28));
            if (cancellable)
                EXPECT_TRUE(form.rect().contains(form.btCancel()->geometry()));

            form.Finish();
            EXPECT_FALSE(form.isVisible());
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::activeWindow(), &owner.window);
        }
    }
}

// Without a window the run started in, the window stands in the middle of the screen.
TEST(ProgressTest, ARunWithoutAWindowShowsInTheScreensMiddle)
{
    TestSupport::SteppedClock clock;
    TfUpdateProgress form;
    form.Start(10, u"Daten laden..."_s);
    EXPECT_EQ(form.OwnerWindow(), nullptr);
    clock.Advance(TfUpdateProgress::ShowDelayMs);
    form.Step(1);
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry().center(), form.screen()->availableGeometry().center());
    EXPECT_EQ(form.windowHandle()->transientParent(), nullptr);
    form.Finish();
}

// The user stops a run that can stop with the button or with Escape: the input reaches the
// window where the run asks whether to stop, while the window it runs in gets none of the
// user's input. A run that cannot stop has no button, and Escape leaves it running.
TEST(ProgressTest, TheButtonAndEscapeStopARunThatCanStop)
{
    OwnerWindow owner;
    TestSupport::SteppedClock clock;
    const struct Case
    {
        const char *name;
        bool cancellable;
        bool byButton; // else Escape
        bool stops;
    } cases[] = {
        {"the button", true, true, true},
        {"Escape", true, false, true},
        {"Escape, a run that cannot stop", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfUpdateProgress form;
        if (c.cancellable)
            form.AllowCancel();
        form.Start(100, u"Berechnung läuft..."_s);
        EXPECT_FALSE(form.Cancelled());
        clock.Advance(TfUpdateProgress::ShowDelayMs);
        form.Step(1);
        ASSERT_TRUE(form.isVisible());
        TestSupport::ProgressWindowSpy spy;
        // what the user does while the run goes on without the event loop
        TestSupport::QueueKey(owner.window, Qt::Key_Down);
        if (c.byButton)
            TestSupport::QueueClick(*form.btCancel());
        else
            TestSupport::QueueKey(form, Qt::Key_Escape);
        form.Step(1);
        EXPECT_TRUE(spy.input.isEmpty()); // a step lets no input through
        EXPECT_EQ(form.Cancelled(), c.stops);
        if (!c.cancellable) {
            // it lets none through either; where the run processes events itself, the key
            // reaches the window and does nothing
            EXPECT_TRUE(spy.input.isEmpty());
            QCoreApplication::processEvents();
            EXPECT_FALSE(form.Cancelled());
        }
        // the click or the key went to the run's window, never to the window the run is over
        EXPECT_FALSE(spy.input.isEmpty());
        for (const auto &[receiver, type] : std::as_const(spy.input)) {
            const auto *widget = qobject_cast<QWidget *>(receiver);
            EXPECT_TRUE(receiver == form.windowHandle() || (widget && widget->window() == &form))
                << int(type);
        }
        EXPECT_TRUE(form.isVisible()); // until the run finishes
        if (c.cancellable)
            EXPECT_FALSE(form.btCancel()->isEnabled()); // pressed once
        else
            EXPECT_FALSE(form.btCancel()->isVisible());
        // asked again, the answer stands
        clock.Advance(TfUpdateProgress::InputIntervalMs);
        EXPECT_EQ(form.Cancelled(), c.stops);
        form.Finish();
        EXPECT_FALSE(form.isVisible());

        // the next run of the same window starts anew
        form.Start(100, u"Berechnung läuft..."_s);
        EXPECT_FALSE(form.Cancelled());
        form.Finish();
    }
}
