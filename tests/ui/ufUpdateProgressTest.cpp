// The progress form: manual steps, the animating thread that steps it only through
// the user-interface thread, and a clean end while the thread waits for a step.
#include "common/TestSupport.h"

#include "ui/ufUpdateProgress.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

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

    sink->Start(100, u"Daten laden..."_s);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ProgressBar1()->maximum(), 100);
    for (int i = 0; i < 3; ++i)
        sink->Step(1);
    sink->Step(99);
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
