/*
 * Helpers for comparing fonts, reading the left mouse button and keeping a list of recent files
 * inside an existing menu. The list has no container of its own: it is the run of actions between
 * an anchor action and the next separator, or the menu's end. Filling clears that run and inserts
 * fresh actions, so repeated calls do not pile up entries. Other actions placed in that run are
 * deleted too.
 */
#include "foundation/forms/uWindowsGui.h"

#include "platform/Guard.h"
#include "platform/PlatformHooks.h"

#include <QtGui/QAction>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>

namespace {

qreal pixelsPerInch()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = app->primaryScreen())
            return screen->logicalDotsPerInchY();
    return 96.0;
}

// QFont reports -1 for the unit it was not set in, so a pixel-sized font is converted: 16 pixels
// at 96 dpi give 12 points.
int fontPointSize(const QFont &f)
{
    if (f.pointSize() > 0)
        return f.pointSize();
    return qRound(f.pixelSize() * 72.0 / pixelsPerInch());
}

// The height as the class library counts it: negative pixels of the character height.
int fontHeight(const QFont &f)
{
    if (f.pixelSize() > 0)
        return -f.pixelSize();
    // 12 points at 96 dpi give -16.
    return -qRound(f.pointSizeF() * pixelsPerInch() / 72.0);
}

// Packs the styles into bits, so bold and italic together give 3.
int fontStyle(const QFont &f)
{
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
           (f.strikeOut() ? 8 : 0);
}

QMenu *menuOf(QAction *anchor)
{
    if (!anchor)
        return nullptr;
    // An action can sit in several widgets, such as a toolbar and a menu; the first menu found
    // counts.
    for (QObject *object : anchor->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(object))
            return menu;
    return nullptr;
}

bool isSeparator(const QAction *action)
{
    return action->isSeparator() || action->text() == QStringLiteral("-");
}

void removeItemsAfter(QMenu *menu, QAction *anchor)
{
    // A copy of the list, so the indexes stay valid while actions leave the menu.
    const QList<QAction *> actions = menu->actions();
    qsizetype i = actions.indexOf(anchor);
    if (i < 0)
        return;
    for (++i; i < actions.size() && !isSeparator(actions.at(i)); ++i) {
        menu->removeAction(actions.at(i));
        // removeAction only detaches the action, so it is deleted separately.
        delete actions.at(i);
    }
}

} // namespace

bool SameFont(const QFont &a, const QFont &b)
{
    return a.family() == b.family() || fontPointSize(a) == fontPointSize(b) ||
           fontHeight(a) == fontHeight(b) || fontStyle(a) == fontStyle(b);
}

bool IsLeftButtonDown()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

void FillHistoryMenu(QAction *anchor, std::function<void(const QString &fileName)> onClick)
{
    QMenu *menu = menuOf(anchor);
    MORVEK_CHECK(menu);
    const QStringList values = HistoryFiles();
    removeItemsAfter(menu, anchor);

    const QList<QAction *> actions = menu->actions();
    const qsizetype at = actions.indexOf(anchor) + 1;
    // Stays the same for the whole loop, which keeps the files in list order. Null makes
    // insertAction append at the end.
    QAction *before = at < actions.size() ? actions.at(at) : nullptr;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString fileName = values.at(i);
        auto *item = new QAction(menu);
        item->setObjectName(QStringLiteral("mHistList%1").arg(i, 2, 10, QLatin1Char('0')));
        // no hot keys: an "&" in a file name is shown as it is
        item->setText(QString(fileName).replace(u'&', QStringLiteral("&&")));
        // The displayed text has doubled ampersands ("A&B" becomes "A&&B"), so the real name is
        // kept here and in the handler.
        item->setData(fileName);
        item->setProperty("helpContext", HistoryHelpContext);
        QObject::connect(item, &QAction::triggered, menu, [menu, onClick, fileName] {
            if (onClick)
                RunGuarded(menu, QStringLiteral("Datei öffnen"), [&] { onClick(fileName); });
        });
        menu->insertAction(before, item);
    }
}

void ClearHistoryMenu(QAction *anchor)
{
    QMenu *menu = menuOf(anchor);
    MORVEK_CHECK(menu);
    removeItemsAfter(menu, anchor);
}
