#include "ui/DatabaseWaitDisplay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QRegion>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

using namespace Qt::Literals::StringLiterals;

TDatabaseWaitDisplay::TDatabaseWaitDisplay(QWidget *window)
{
    if (!window)
        return;
    m_strip = new QLabel(window);
    m_strip->setObjectName(StripName());
    m_strip->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_strip->setAlignment(Qt::AlignCenter);
    m_strip->setMargin(6);
    m_strip->setAutoFillBackground(true);
    m_strip->setBackgroundRole(QPalette::ToolTipBase);
    m_strip->setForegroundRole(QPalette::ToolTipText);
    QFont font = m_strip->font();
    font.setBold(true);
    m_strip->setFont(font);
    m_strip->hide();
}

TDatabaseWaitDisplay::~TDatabaseWaitDisplay()
{
    delete m_strip.data();
}

QString TDatabaseWaitDisplay::StripName()
{
    return u"lbWarteAufDatenbank"_s;
}

void TDatabaseWaitDisplay::SetStatus(const QString &text)
{
    if (!m_strip)
        return;
    m_strip->setText(text);
    // across the window's foot, as high as its text
    const QWidget *window = m_strip->parentWidget();
    const int height = m_strip->sizeHint().height();
    m_strip->setGeometry(0, window->height() - height, window->width(), height);
    m_strip->show();
    m_strip->raise();
    // Painted now: the thread blocks in the driver next. The rest of the window too: what
    // covered it a moment ago (the question just answered) would stay on the screen until the
    // answer comes, since the window system's call to paint it waits in the event loop.
    m_strip->repaint();
    QWidget *top = m_strip->window();
    top->repaint(QRegion(top->rect()) -
                 QRegion(QRect(m_strip->mapTo(top, QPoint()), m_strip->size())));
}

void TDatabaseWaitDisplay::HideStatus()
{
    if (m_strip)
        m_strip->hide();
}

void TDatabaseWaitDisplay::Finish()
{
    HideStatus();
}

TDatabaseWaitOver::TDatabaseWaitOver(QWidget *window)
{
    if (!window)
        return;
    m_installed = true;
    QPointer<QWidget> over = window;
    m_previous = Platform::SetProgressSinkFactory(
        [over]() -> std::unique_ptr<Platform::IProgressSink> {
            // a step on another thread cannot touch the window
            if (QThread::currentThread() != QCoreApplication::instance()->thread() || !over)
                return nullptr;
            return std::make_unique<TDatabaseWaitDisplay>(over);
        },
        Platform::TProgressDisplay::DatabaseWait);
}

TDatabaseWaitOver::~TDatabaseWaitOver()
{
    if (m_installed)
        Platform::SetProgressSinkFactory(m_previous, Platform::TProgressDisplay::DatabaseWait);
}
