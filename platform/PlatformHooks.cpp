#include "platform/PlatformHooks.h"

#include <mutex>

namespace Platform {

namespace {
std::mutex g_hookLock;
TraceHandler g_trace;
AssertHandler g_assert;
ClipboardHandler g_clipboard;
} // namespace

void SetTraceHandler(TraceHandler handler)
{
    std::lock_guard lock(g_hookLock);
    g_trace = std::move(handler);
}

void Trace(int kind, const QString &text, const QString &detail)
{
    TraceHandler handler;
    {
        std::lock_guard lock(g_hookLock);
        handler = g_trace;
    }
    if (handler)
        handler(kind, text, detail);
}

void SetAssertHandler(AssertHandler handler)
{
    std::lock_guard lock(g_hookLock);
    g_assert = std::move(handler);
}

void AssertFailed(const char *condition, std::source_location where)
{
    const QString cond = QString::fromUtf8(condition);
    const QString place = QString::fromUtf8(where.file_name()) + u':' +
                          QString::number(where.line()) + u' ' +
                          QString::fromUtf8(where.function_name());
    Trace(1, QStringLiteral("Assertion failed: ") + cond, place);
    AssertHandler handler;
    {
        std::lock_guard lock(g_hookLock);
        handler = g_assert;
    }
    if (handler)
        handler(cond, place);
}

void SetClipboardHandler(ClipboardHandler handler)
{
    std::lock_guard lock(g_hookLock);
    g_clipboard = std::move(handler);
}

void SetClipboardText(const QString &text)
{
    ClipboardHandler handler;
    {
        std::lock_guard lock(g_hookLock);
        handler = g_clipboard;
    }
    if (handler)
        handler(text);
}

} // namespace Platform
