#pragma once

// Records what the user could see of the widgets of one object name while it lives, made before
// or after it: each show ("gezeigt"), paint ("gemalt: <label text>", only while the widget is
// visible) and hide ("versteckt"), in order; when At is set, each entry ends in " @ " and what
// At says then. Events of a widget are seen when they are delivered, so a paint in the log was
// painted before the code that followed it ran (a repaint, not a deferred update).

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtWidgets/QLabel>

#include <functional>

namespace TestSupport {

class PaintLog : public QObject
{
public:
    explicit PaintLog(QString objectName) : m_name(std::move(objectName))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintLog() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList log;
    std::function<QString()> At;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->objectName() != m_name || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Show:
            add(QStringLiteral("gezeigt"));
            break;
        case QEvent::Paint:
            if (widget->isVisible()) {
                const auto *label = qobject_cast<const QLabel *>(widget);
                add(QStringLiteral("gemalt: ") + (label ? label->text() : QString()));
            }
            break;
        case QEvent::Hide:
            add(QStringLiteral("versteckt"));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void add(const QString &entry) { log << (At ? entry + QStringLiteral(" @ ") + At() : entry); }

    QString m_name;
};

} // namespace TestSupport
