#include "ui/ufUpdateProgress.h"

#include "platform/DateTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The button row below the text and the bar, while the run can stop.
constexpr int kButtonRow = 30;
constexpr QSize kButtonSize(88, 24);
// How long the window waits for the window system to expose it before it paints anyway.
constexpr int kExposeWaitMs = 1000;
// How long a pass that lets the user's input through may take at most.
constexpr int kInputPassMs = 10;
// The bar's least width beside the text.
constexpr int kMinBarWidth = 100;

} // namespace

// --- TUpdateThread ----------------------------------------------------------------------

TUpdateThread::TUpdateThread(TfUpdateProgress *parent, int delay) : Parent(parent), m_delay(delay)
{}

void TUpdateThread::Stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

void TUpdateThread::run()
{
    for (;;) {
        TfUpdateProgress *form = Parent;
        QMetaObject::invokeMethod(
            form, [form] { form->ThreadStep(); }, Qt::BlockingQueuedConnection);
        QMutexLocker lock(&m_mutex);
        if (!m_stop)
            m_wake.wait(&m_mutex, QDeadlineTimer(qMax(0, m_delay.load())));
        if (m_stop)
            break;
    }
}

// --- TfUpdateProgress -------------------------------------------------------------------

TfUpdateProgress::TfUpdateProgress(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(u"fUpdateProgress"_s);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(u"Berechnung läuft..."_s);
    resize(283, 28);
    setAutoFillBackground(true);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(u"Bevel1"_s);
    m_bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_bevel->setGeometry(rect());

    m_lbText = new QLabel(this);
    m_lbText->setObjectName(u"lbText"_s);
    QFont font = m_lbText->font();
    font.setBold(true);
    m_lbText->setFont(font);
    QPalette palette = m_lbText->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    m_lbText->setPalette(palette);
    m_lbText->move(8, 8);
    SetCaptionText(u"Berechnung läuft..."_s);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(u"ProgressBar1"_s);
    m_progressBar->setGeometry(124, 8, 150, 14);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    // only a run that can stop shows it (AllowCancel); Return does not press it
    m_btCancel = new QPushButton(u"Abbrechen"_s, this);
    m_btCancel->setObjectName(u"btCancel"_s);
    m_btCancel->setAutoDefault(false);
    m_btCancel->hide();
    connect(m_btCancel, &QPushButton::clicked, this, &TfUpdateProgress::RequestCancel);

    if (QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

TfUpdateProgress::~TfUpdateProgress()
{
    if (m_updateThread) {
        m_updateThread->Stop();
        // The thread may be waiting for a step that only this thread can run.
        while (!m_updateThread->wait(10))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_updateThread.reset();
    }
}

void TfUpdateProgress::SetCaptionText(const QString &text)
{
    m_lbText->setText(text);
    m_lbText->adjustSize();
    // A longer text (a run naming its steps) widens the window about its centre, so that the
    // bar keeps its room beside it.
    const int needed = m_lbText->geometry().right() + 1 + 4 + kMinBarWidth + 6;
    if (needed > width()) {
        const int grown = needed - width();
        resize(needed, height());
        if (isVisible())
            move(x() - grown / 2, y());
    }
    // (no bar yet while the window is made)
    if (m_progressBar)
        LayoutBar();
}

int TfUpdateProgress::Position() const
{
    return qMax(m_progressBar->minimum(), m_position);
}

void TfUpdateProgress::SetPosition(int position)
{
    m_position = qBound(m_progressBar->minimum(), position, m_progressBar->maximum());
    m_progressBar->setValue(m_position);
}

void TfUpdateProgress::SetPosition(int position, const QString &text)
{
    ShowWhenDue();
    SetCaptionText(text);
    SetPosition(position);
    repaint();
}

void TfUpdateProgress::SetStatus(const QString &text)
{
    ShowWhenDue();
    SetCaptionText(text);
    repaint();
}

void TfUpdateProgress::Autostep(const QString &aCaption, int Min, int Max, int Delay)
{
    m_progressBar->setRange(Min, Max);
    SetPosition(Position());
    SetCaptionText(aCaption);
    if (Delay < 0)
        return;
    if (m_updateThread) {
        m_updateThread->SetDelay(Delay);
        return;
    }
    m_updateThread = std::make_unique<TUpdateThread>(this, Delay);
    m_updateThread->start();
}

void TfUpdateProgress::ManualStep(const QString &aCaption, int Min, int Max)
{
    m_progressBar->setRange(Min, Max);
    SetPosition(Position());
    SetCaptionText(aCaption);
    repaint();
}

void TfUpdateProgress::Step()
{
    const int max = m_progressBar->maximum();
    SetPosition((Position() + 1) % (max + 1));
    SetCaptionText(QString::number(Position()) + u'/' + QString::number(max));
    raise();
    repaint();
}

void TfUpdateProgress::ThreadStep()
{
    const int max = m_progressBar->maximum();
    // a range without a maximum has nothing to animate
    if (max <= 0)
        return;
    SetPosition(((Position() + 1) % max) + 1);
    repaint();
}

void TfUpdateProgress::AllowCancel()
{
    if (m_cancellable)
        return;
    m_cancellable = true;
    m_btCancel->show();
    resize(width(), height() + kButtonRow);
}

void TfUpdateProgress::Start(int max, QString caption)
{
    ManualStep(caption, 0, max);
    SetPosition(0);
    m_running = true;
    m_cancelRequested = false;
    m_btCancel->setEnabled(true);
    m_startedAt = TickCount();
    m_inputAt = -1;
    // the window the user started the run in; the run's window stands over it
    QWidget *active = QApplication::activeWindow();
    m_owner = active != this ? active : nullptr;
}

void TfUpdateProgress::ShowWhenDue()
{
    if (!m_running || isVisible())
        return;
    const qint64 now = TickCount();
    if (now < m_startedAt) // a clock set back: the run counts from now
        m_startedAt = now;
    if (now - m_startedAt >= ShowDelayMs)
        Appear();
}

void TfUpdateProgress::Appear()
{
    QWidget *owner = m_owner && m_owner->isVisible() ? m_owner->window() : nullptr;
    QRect area = owner ? owner->frameGeometry() : QRect();
    if (!owner && screen())
        area = screen()->availableGeometry();
    if (area.isValid()) {
        QRect placed(QPoint(), size());
        placed.moveCenter(area.center());
        move(placed.topLeft());
    }
    // the user's input reaches this window alone while it shows (a run holds the others)
    setWindowModality(Qt::ApplicationModal);
    if (owner) {
        winId();
        if (QWindow *window = windowHandle())
            window->setTransientParent(owner->windowHandle());
    }
    show();
    raise();
    activateWindow();
    // Painted before the step returns: the run goes on without the event loop and may block
    // in its next statement, and a window system that has not exposed the window yet paints
    // nothing of it until then. Only the window system's own events pass while it waits.
    if (QWindow *window = windowHandle(); window && !window->isExposed()) {
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(kExposeWaitMs);
        while (!window->isExposed() && limit.isActive())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    // painted and handed to the window system at once
    repaint();
}

void TfUpdateProgress::RequestCancel()
{
    if (!m_running || !m_cancellable)
        return;
    m_cancelRequested = true;
    m_btCancel->setEnabled(false);
}

bool TfUpdateProgress::Cancelled()
{
    ShowWhenDue();
    if (!m_cancellable)
        return false;
    if (isVisible() && !m_cancelRequested) {
        const qint64 now = TickCount();
        if (m_inputAt < 0 || now < m_inputAt || now - m_inputAt >= InputIntervalMs) {
            m_inputAt = now;
            // the button's click and Escape; modality keeps every other window's input out.
            // Until nothing is left (within a few milliseconds): one pass may serve only the
            // posted events, which a run's repaints keep coming, and never reach the input.
            QCoreApplication::processEvents(QEventLoop::AllEvents, kInputPassMs);
        }
    }
    return m_cancelRequested;
}

bool TfUpdateProgress::TakesInput() const
{
    return m_running && m_cancellable && isVisible() && isModal();
}

void TfUpdateProgress::reject()
{
    if (!m_running) {
        QDialog::reject();
        return;
    }
    RequestCancel();
}

void TfUpdateProgress::closeEvent(QCloseEvent *event)
{
    // the run ends it (Finish), not the window system
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfUpdateProgress::Step(int n)
{
    ShowWhenDue();
    // The lower layers keep their caption ("Daten laden..."); only the bar moves.
    const int max = m_progressBar->maximum();
    if (max < 0 || n <= 0)
        return;
    const int position =
        static_cast<int>((static_cast<qint64>(Position()) + n) % (static_cast<qint64>(max) + 1));
    // The bar follows at most every 40 ms: a step per ten records of a large load would
    // otherwise paint the form hundreds of thousands of times.
    if (m_painted.isValid() && m_painted.elapsed() < 40) {
        m_position = position;
        return;
    }
    SetPosition(position);
    repaint();
    m_painted.start();
}

void TfUpdateProgress::Finish()
{
    m_running = false;
    if (!isVisible())
        return;
    const bool active = isActiveWindow();
    hide();
    setWindowModality(Qt::NonModal);
    // the focus goes back to the window the run stood over
    if (active && m_owner && m_owner->isVisible())
        m_owner->window()->activateWindow();
}

void TfUpdateProgress::LayoutBar()
{
    const int left = m_lbText->text().isEmpty() ? 6 : m_lbText->geometry().right() + 1 + 4;
    m_progressBar->setGeometry(left, m_progressBar->y(), qMax(0, width() - left - 6),
                               m_progressBar->height());
}

void TfUpdateProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LayoutBar();
}

void TfUpdateProgress::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_bevel->setGeometry(rect());
    m_btCancel->setGeometry(
        QRect(QPoint(width() - 6 - kButtonSize.width(), height() - 6 - kButtonSize.height()),
              kButtonSize));
}

void TfUpdateProgress::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        LayoutBar();
}

// --- the shared form and the sink factory -------------------------------------------------

namespace {
QPointer<TfUpdateProgress> &SharedForm()
{
    static QPointer<TfUpdateProgress> form;
    return form;
}
} // namespace

TfUpdateProgress *SharedUpdateProgress()
{
    return SharedForm().data();
}

void SetSharedUpdateProgress(TfUpdateProgress *form)
{
    SharedForm() = form;
}

void InstallUpdateProgressSink()
{
    InstallUpdateProgressSink([] { return std::make_unique<TfUpdateProgress>(); });
}

void InstallUpdateProgressSink(std::function<std::unique_ptr<TfUpdateProgress>()> MakeWindow)
{
    Platform::SetProgressSinkFactory(
        [make = std::move(MakeWindow)]() -> std::unique_ptr<Platform::IProgressSink> {
            return make();
        });
}
