/*
 * Shows a small progress bar that is driven by direct calls from a running job. Setup() places the
 * window, sets the range and switches it on; the step methods then move the bar until
 * HideProgress() switches it off. Steps outside that span do nothing.
 */
#include "invoicebook/forms/ufProgessBar.h"

#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>

using namespace Qt::Literals::StringLiterals;

TfProgressBar::TfProgressBar(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(u"fProgressBar"_s);
    // Showing the window must not activate it, as each step calls show() again.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto *panel = new QFrame(this);
    panel->setObjectName(u"Panel1"_s);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *inner = new QHBoxLayout(panel);
    inner->setContentsMargins(6, 6, 6, 6);
    m_bar = new QProgressBar(panel);
    m_bar->setObjectName(u"ProgressBar1"_s);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(260, 16);
    inner->addWidget(m_bar);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    // the window is as small as its panel
    adjustSize();
    // With the size fixed here, Setup() can centre the window before it is first shown.
    setFixedSize(sizeHint());
}

TfProgressBar::~TfProgressBar() = default;

void TfProgressBar::Setup(QWidget *Owner, int Min, int Max)
{
    // A single record gives the range 1 to 1, which becomes 1 to 2.
    if (Min >= Max)
        Max = Min + 1;
    m_bar->setRange(Min, Max);
    m_bar->setValue(Min);
    QRect area;
    if (Owner)
        area = QRect(Owner->mapToGlobal(QPoint(0, 0)), Owner->size());
    else if (QScreen *s = screen())
        area = s->geometry();
    // Without a valid area the window stays where it is.
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    fIsOn = true;
    showStep();
}

void TfProgressBar::Progress(int Val)
{
    if (!fIsOn)
        return;
    m_bar->setValue(Val);
    showStep();
}

void TfProgressBar::IncProgress()
{
    if (!fIsOn)
        return;
    m_bar->setValue(m_bar->value() + 1);
    showStep();
}

void TfProgressBar::IncProgressWrapped()
{
    if (!fIsOn)
        return;
    const int next = m_bar->value() + 1;
    // In a range of 1 to 20, the step after 20 shows 1.
    m_bar->setValue(next > m_bar->maximum() ? m_bar->minimum() : next);
    showStep();
}

void TfProgressBar::HideProgress()
{
    hide();
    // A late step would otherwise bring the window back.
    fIsOn = false;
}

void TfProgressBar::showStep()
{
    show();
    // Paints at once, without waiting for the caller to return to the event loop.
    repaint();
}
