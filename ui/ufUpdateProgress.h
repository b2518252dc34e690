#pragma once

#include "platform/ProgressSink.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>
#include <QtWidgets/QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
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
//
// As their display (Start … Finish) it stays hidden while the run is short: it shows at the
// first step after ShowDelayMs on the platform clock (TickCount), so that a quick run neither
// flickers nor takes the focus. It then stands centred over the window that was active when
// the run started (its transient parent), modal for the whole program, active, and painted
// before the step returns: the run may block right after, and a window that waited for the
// event loop would stay blank. A run that can stop (AllowCancel) gets the button "Abbrechen"
// and Escape; the user's input reaches the window where the run asks Cancelled, and
// modality keeps it from every other window. Finish hides it and gives the focus back.
class TfUpdateProgress : public QDialog, public Platform::IProgressSink
{
    Q_OBJECT

public:
    // How long a run goes before its window shows, in milliseconds of the platform clock.
    static constexpr int ShowDelayMs = Platform::ProgressShowDelayMs;
    // How often a run that can stop lets the user's input through, at most.
    static constexpr int InputIntervalMs = 40;

    explicit TfUpdateProgress(QWidget *AOwner = nullptr);
    // Stops a running thread and waits for it while still serving its steps.
    ~TfUpdateProgress() override;

    QLabel *lbText() const { return m_lbText; }
    QProgressBar *ProgressBar1() const { return m_progressBar; }
    QPushButton *btCancel() const { return m_btCancel; }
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
    // The button and Escape stop the run (it asks Cancelled).
    void AllowCancel() override;
    // Sets the text and the range; the window shows later, when the run lasts.
    void Start(int max, QString caption) override;
    void Step(int n) override;
    // The bar at position (clamped) and the text of what runs now (a text longer than the
    // window has room for beside its bar widens it about its centre).
    void SetPosition(int position, const QString &text) override;
    // The text alone; the bar stays.
    void SetStatus(const QString &text) override;
    void Finish() override;
    // True once the user pressed the button or Escape. Lets the user's input reach the window
    // first (every InputIntervalMs at most) while it shows.
    bool Cancelled() override;
    // Shown with its cancel: modal, so only its own input gets through.
    bool TakesInput() const override;

    // The window that was active when the run started (nullptr: none, the screen's centre).
    QWidget *OwnerWindow() const { return m_owner.data(); }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape: the run's cancel where it can stop; the window never closes itself.
    void reject() override;
    // Puts the bar behind the text (or at the left edge when there is no text).
    virtual void LayoutBar();

private:
    friend class TUpdateThread;
    void ThreadStep();
    void SetCaptionText(const QString &text);
    void RequestCancel();
    // Shows the window when the run has lasted ShowDelayMs.
    void ShowWhenDue();
    void Appear();

    QFrame *m_bevel = nullptr;
    QLabel *m_lbText = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_btCancel = nullptr;
    std::unique_ptr<TUpdateThread> m_updateThread;
    int m_position = 0;      // the bar shows it, in Step(n) up to 40 ms late
    QElapsedTimer m_painted; // since the last painted step of Step(n)
    // the run between Start and Finish
    bool m_running = false;
    bool m_cancellable = false;
    bool m_cancelRequested = false;
    qint64 m_startedAt = 0; // TickCount at Start
    qint64 m_inputAt = -1;  // TickCount when the input was let through last; -1: not yet
    QPointer<QWidget> m_owner;
};

// Makes the progress form the display of Platform::CreateProgressSink; called at start
// (InstallProgramServices). A program with a window of its own kind gives its maker.
void InstallUpdateProgressSink();
void InstallUpdateProgressSink(std::function<std::unique_ptr<TfUpdateProgress>()> MakeWindow);

// The one shared progress form that a host creates and others show (none at first).
TfUpdateProgress *SharedUpdateProgress();
void SetSharedUpdateProgress(TfUpdateProgress *form);
