#include "foundation/uWindows.h"

#include "foundation/uRegistry.h"
#include "platform/Codepages.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/PlatformHooks.h"
#include "platform/Secrets.h"
#include "platform/SysUtils.h"

#include <QtGui/QAction>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

const QString HistorySection = QStringLiteral("HistoryList");
int g_historyCount = 4;

qreal pixelsPerInch()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = app->primaryScreen())
            return screen->logicalDotsPerInchY();
    return 96.0;
}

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
    return -qRound(f.pointSizeF() * pixelsPerInch() / 72.0);
}

int fontStyle(const QFont &f)
{
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
           (f.strikeOut() ? 8 : 0);
}

// The per-user settings file (the machine file when the per-user mode is off), read
// fresh for every call so that other windows and instances see each change.
std::unique_ptr<TIniFile> historyFile()
{
    auto file = std::make_unique<TIniFile>(UserIniFileName());
    file->SetSecretKeyTest(IsSecretName);
    return file;
}

QStringList historyValues(TIniFile &file)
{
    QStringList values;
    for (const auto &entry : file.ReadSectionValues(HistorySection))
        values << Cp1252::toUnicode(entry.second);
    return values;
}

void rewriteHistory(const QString &fileName, bool putFirst)
{
    if (IsIniReadOnly())
        return;
    auto file = historyFile();
    QStringList values = historyValues(*file);
    file->EraseSection(HistorySection);
    const QString wanted = UpperCase(fileName);
    for (qsizetype i = values.size() - 1; i >= 0; --i) {
        if (UpperCase(values.at(i)) == wanted)
            values.removeAt(i);
    }
    if (putFirst)
        file->WriteString(HistorySection, QStringLiteral("Filename0"),
                          Cp1252::fromUnicode(fileName));
    const qsizetype keep = std::min<qsizetype>(values.size(), g_historyCount);
    for (qsizetype i = 0; i < keep; ++i)
        file->WriteString(HistorySection, QStringLiteral("Filename%1").arg(i + 1),
                          Cp1252::fromUnicode(values.at(i)));
}

QMenu *menuOf(QAction *anchor)
{
    if (!anchor)
        return nullptr;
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
    const QList<QAction *> actions = menu->actions();
    qsizetype i = actions.indexOf(anchor);
    if (i < 0)
        return;
    for (++i; i < actions.size() && !isSeparator(actions.at(i)); ++i) {
        menu->removeAction(actions.at(i));
        delete actions.at(i);
    }
}

} // namespace

bool IsNanOrInf(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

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

int HistoryCount()
{
    return g_historyCount;
}

void SetHistoryCount(int count)
{
    MORVEK_CHECK(count >= 0 && count <= 9);
    g_historyCount = count;
}

QString HistoryEntryValue(const QString &line)
{
    return line.mid(10);
}

void AddHistoryFile(const QString &fileName)
{
    rewriteHistory(fileName, true);
}

void RemoveHistoryFile(const QString &fileName)
{
    rewriteHistory(fileName, false);
}

void FillHistoryMenu(QAction *anchor, std::function<void(const QString &fileName)> onClick)
{
    QMenu *menu = menuOf(anchor);
    MORVEK_CHECK(menu);
    const QStringList values = historyValues(*historyFile());
    removeItemsAfter(menu, anchor);

    const QList<QAction *> actions = menu->actions();
    const qsizetype at = actions.indexOf(anchor) + 1;
    QAction *before = at < actions.size() ? actions.at(at) : nullptr;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString fileName = values.at(i);
        auto *item = new QAction(menu);
        item->setObjectName(QStringLiteral("mHistList%1").arg(i, 2, 10, QLatin1Char('0')));
        // no hot keys: an "&" in a file name is shown as it is
        item->setText(QString(fileName).replace(u'&', QStringLiteral("&&")));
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
