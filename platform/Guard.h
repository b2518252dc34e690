#pragma once

#include <QtCore/QString>

#include <functional>

class QObject;

// Runs an event-loop callback: catches Exception and std::exception, traces kind 11
// with the detail and shows the German message through the dialog seam. EAbort is
// silent. Returns false when something was caught.
bool RunGuarded(QObject *context, const QString &action, const std::function<void()> &body);

// The message shown for a caught exception (the exception's own text).
void ShowException(const std::exception &error, const QString &action = QString());
