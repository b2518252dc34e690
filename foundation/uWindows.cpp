#include "foundation/uWindows.h"

#include "foundation/uRegistry.h"
#include "platform/Codepages.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <bit>
#include <cstdint>

namespace {

const QString HistorySection = QStringLiteral("HistoryList");
struct THistoryState
{
    int count = 4; // files besides the newest
};

int &historyCount()
{
    return RunState<THistoryState>().count;
}

// The list lives only in the settings store, read at every call, so that other windows
// and instances see each change.
QStringList historyValues()
{
    QStringList values;
    for (const auto &entry : GetHKUserSection(HistorySection))
        values << Cp1252::toUnicode(entry.second);
    return values;
}

// Under the settings file's lock on the list as it is then: programs that open files at
// the same moment each find their file in the list.
void rewriteHistory(const QString &fileName, bool putFirst)
{
    if (IsIniReadOnly())
        return;
    const int count = historyCount();
    UpdateHKUserSection(HistorySection, [&](const QList<QPair<QString, QByteArray>> &entries) {
        QStringList values;
        for (const auto &entry : entries)
            values << Cp1252::toUnicode(entry.second);
        const QString wanted = UpperCase(fileName);
        for (qsizetype i = values.size() - 1; i >= 0; --i) {
            if (UpperCase(values.at(i)) == wanted)
                values.removeAt(i);
        }
        QList<QPair<QString, QByteArray>> lines;
        if (putFirst)
            lines.append({QStringLiteral("Filename0"), Cp1252::fromUnicode(fileName)});
        const qsizetype keep = std::min<qsizetype>(values.size(), count);
        for (qsizetype i = 0; i < keep; ++i)
            lines.append(
                {QStringLiteral("Filename%1").arg(i + 1), Cp1252::fromUnicode(values.at(i))});
        return lines;
    });
}

} // namespace

bool IsNanOrInf(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

int HistoryCount()
{
    return historyCount();
}

void SetHistoryCount(int count)
{
    MORVEK_CHECK(count >= 0 && count <= 9);
    historyCount() = count;
}

QString HistoryEntryValue(const QString &line)
{
    return line.mid(10);
}

QStringList HistoryFiles()
{
    return historyValues();
}

void AddHistoryFile(const QString &fileName)
{
    rewriteHistory(fileName, true);
}

void RemoveHistoryFile(const QString &fileName)
{
    rewriteHistory(fileName, false);
}
