#include "platform/PlatformHooks.h"

#include <mutex>

namespace Platform {

namespace {
std::mutex g_hookLock;
TraceHandler g_trace;
AssertHandler g_assert;
ClipboardHandler g_clipboard;

// A handler is copied under the lock and called outside it, so it may set hooks itself.
template <typename Handler> Handler current(const Handler &handler)
{
    std::lock_guard lock(g_hookLock);
    return handler;
}
} // namespace

void SetTraceHandler(TraceHandler handler)
{
    std::lock_guard lock(g_hookLock);
    g_trace = std::move(handler);
}

void Trace(int kind, const QString &text, const QString &detail)
{
    if (const TraceHandler handler = current(g_trace))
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
    if (const AssertHandler handler = current(g_assert))
        handler(cond, place);
}

void SetClipboardHandler(ClipboardHandler handler)
{
    std::lock_guard lock(g_hookLock);
    g_clipboard = std::move(handler);
}

void SetClipboardText(const QString &text)
{
    if (const ClipboardHandler handler = current(g_clipboard))
        handler(text);
}

} // namespace Platform
