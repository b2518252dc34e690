/*
 * Runs callbacks so that the exceptions caught here end in a trace and a message, not in the event
 * loop.
 */
#include "platform/Guard.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QCoreApplication>

void ShowException(const std::exception &error, const QString &action)
{
    Q_UNUSED(action);
    MessageDlg(ExceptionText(error), mtError, mbOK);
}

bool RunGuarded(QObject *context, const QString &action, const std::function<void()> &body)
{
    Q_UNUSED(context);
    try {
        body();
        return true;
    } catch (const EProgramExit &e) {
        // This only asks the event loop to end; control comes back and the caller still gets
        // false.
        QCoreApplication::exit(e.Code());
    } catch (const EAbort &) {
        // a silent abort ends the action without a message
    } catch (const Exception &e) {
        // Traced before the dialog opens, so the detail is recorded before the user answers.
        Platform::Trace(11, action + QStringLiteral(": ") + e.Message(),
                        QString::fromLatin1(e.ClassName()) + QStringLiteral(" at ") + e.Location());
        ShowException(e, action);
    } catch (const std::exception &e) {
        Platform::Trace(11, action + QStringLiteral(": ") + ExceptionText(e),
                        QStringLiteral("std::exception"));
        ShowException(e, action);
    }
    return false;
}
