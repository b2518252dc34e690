#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>

// The messages other programs and forms send to a form, as custom events: the event
// type is QEvent::User plus the message number, the two parameters travel with it.

constexpr int UM_SetLanguage = 1025; // to a form with a translator
constexpr int UM_KeybNav = 1028;     // to a form with keyboard navigation: WParam 0 = on

constexpr QEvent::Type FormMessageType(int message)
{
    return QEvent::Type(QEvent::User + message);
}

class TFormMessageEvent : public QEvent
{
public:
    TFormMessageEvent(int message, qintptr wParam, qintptr lParam)
        : QEvent(FormMessageType(message)), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {}

    int Message() const { return m_message; }
    qintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }
    qintptr Result = 0;

private:
    int m_message;
    qintptr m_wParam;
    qintptr m_lParam;
};

// Delivers the message at once and gives its result (0 when nobody answered).
inline qintptr SendFormMessage(QObject *form, int message, qintptr wParam = 0, qintptr lParam = 0)
{
    TFormMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(form, &event);
    return event.Result;
}
