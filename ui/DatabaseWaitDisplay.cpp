#include "ui/DatabaseWaitDisplay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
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
    // painted now: the thread blocks in the driver next
    m_strip->repaint();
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
