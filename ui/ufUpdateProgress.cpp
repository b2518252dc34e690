#include "ui/ufUpdateProgress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

using namespace Qt::Literals::StringLiterals;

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
    SetCaptionText(text);
    SetPosition(position);
    repaint();
}

void TfUpdateProgress::SetStatus(const QString &text)
{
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

void TfUpdateProgress::Start(int max, QString caption)
{
    ManualStep(caption, 0, max);
    SetPosition(0);
    show();
    raise();
    // let the window appear before the caller goes on without the event loop
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfUpdateProgress::Step(int n)
{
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
    hide();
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
    Platform::SetProgressSinkFactory([]() -> std::unique_ptr<Platform::IProgressSink> {
        return std::make_unique<TfUpdateProgress>();
    });
}
