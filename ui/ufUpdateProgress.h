#pragma once

#include "platform/ProgressSink.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>
#include <QtWidgets/QDialog>

#include <atomic>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class TfUpdateProgress;

// Animates a progress form while the caller works without returning to the event
// loop. It never touches the form itself: each step runs on the user-interface thread,
// and the thread waits for it.
class TUpdateThread : public QThread
{
public:
    TUpdateThread(TfUpdateProgress *parent, int delay);

    TfUpdateProgress *const Parent;
    // Milliseconds between two steps; may change while running.
    int Delay() const { return m_delay.load(); }
    void SetDelay(int delay) { m_delay.store(delay); }
    // Ends the run loop after the current step (also cuts the pause short).
    void Stop();

protected:
    void run() override;

private:
    std::atomic<int> m_delay;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
};

// The small borderless window with a text and a progress bar shown by long operations.
// The row cache and other lower layers reach it through Platform::IProgressSink.
class TfUpdateProgress : public QDialog, public Platform::IProgressSink
{
    Q_OBJECT

public:
    explicit TfUpdateProgress(QWidget *AOwner = nullptr);
    // Stops a running thread and waits for it while still serving its steps.
    ~TfUpdateProgress() override;

    QLabel *lbText() const { return m_lbText; }
    QProgressBar *ProgressBar1() const { return m_progressBar; }
    TUpdateThread *UpdateThread() const { return m_updateThread.get(); }

    // Sets range and text; a delay >= 0 starts the animating thread, or only changes
    // the pace of the one already running.
    void Autostep(const QString &aCaption, int Min, int Max, int Delay);
    void ManualStep(const QString &aCaption, int Min, int Max);
    // One unit on, wrapping after the maximum to 0; the text shows "<Position>/<Max>".
    void Step();

    int Position() const;
    // Clamped to the range.
    void SetPosition(int position);

    // Platform::IProgressSink
    void Start(int max, QString caption) override;
    void Step(int n) override;
    // The bar at position (clamped) and the text of what runs now.
    void SetPosition(int position, const QString &text) override;
    // The text alone; the bar stays.
    void SetStatus(const QString &text) override;
    void Finish() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Puts the bar behind the text (or at the left edge when there is no text).
    virtual void LayoutBar();

private:
    friend class TUpdateThread;
    void ThreadStep();
    void SetCaptionText(const QString &text);

    QFrame *m_bevel = nullptr;
    QLabel *m_lbText = nullptr;
    QProgressBar *m_progressBar = nullptr;
    std::unique_ptr<TUpdateThread> m_updateThread;
    int m_position = 0;      // the bar shows it, in Step(n) up to 40 ms late
    QElapsedTimer m_painted; // since the last painted step of Step(n)
};

// Makes the progress form the display of Platform::CreateProgressSink; called at start.
void InstallUpdateProgressSink();

// The one shared progress form that a host creates and others show (none at first).
TfUpdateProgress *SharedUpdateProgress();
void SetSharedUpdateProgress(TfUpdateProgress *form);
