/*
 * Searches the first MDI main window for a child whose widget has the class of the dialog under
 * construction. A match is brought forward and the constructor throws, so the new dialog's own
 * constructor ends too unless it catches EOpenOnce.
 */
#include "ui/OpenOnce.h"

#include "platform/SysUtils.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

QMdiArea *MainMdiArea()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<QMainWindow *>(window))
            if (auto *area = qobject_cast<QMdiArea *>(main->centralWidget()))
                return area;
    }
    return nullptr;
}

TOpenOnce::TOpenOnce(QWidget *AOwner) : QObject(AOwner)
{
    setObjectName(u"OpenOnce1"_s);
    if (!AOwner || !AOwner->isWindow())
        throw EOpenOnce(u"TOpenOnce has to be placed on a TForm"_s);
    QMdiArea *area = MainMdiArea();
    if (!area)
        return;
    // metaObject() is virtual and during construction names the class whose constructor is
    // running, so the guard belongs in the constructor of the dialog's final class.
    const char *const ownerClass = AOwner->metaObject()->className();
    for (QMdiSubWindow *child : area->subWindowList(QMdiArea::CreationOrder)) {
        QWidget *shown = child->widget();
        if (!shown || shown == AOwner || std::strcmp(shown->metaObject()->className(), ownerClass))
            continue;
        if (area->activeSubWindow() != child) {
            child->show();
            area->setActiveSubWindow(child);
        }
        const Qt::WindowStates sizeStates = Qt::WindowMinimized | Qt::WindowMaximized;
        // Only the minimized and maximized bits come from the new dialog; the child's other state
        // bits stay.
        child->setWindowState((child->windowState() & ~sizeStates) |
                              (AOwner->windowState() & sizeStates));
        throw EOpenOnce(
            Format(u"Der Dialog '%s' wird bereits angezeigt!"_s, {AOwner->windowTitle()}));
    }
}

TOpenOnce::~TOpenOnce() = default;
