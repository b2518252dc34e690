/*
 * Holds the process-wide trace, assertion and clipboard handlers and the program's title, with
 * g_hookLock guarding changes to them. The setters replace a value under the lock; the reporting
 * functions fetch a copy through current and call that, skipping a handler that is not set.
 * AssertFailed reports through Trace first and then to its own handler.
 */
#include "platform/PlatformHooks.h"

#include <QtCore/QCoreApplication>

#include <atomic>
#include <mutex>

namespace Platform {

namespace {
std::mutex g_hookLock;
TraceHandler g_trace;
// Read without the lock by TraceWanted: whether a handler is set, and its filter.
std::atomic<bool> g_hasTrace{false};
std::atomic<TraceFilter> g_traceFilter{nullptr};
AssertHandler g_assert;
ClipboardHandler g_clipboard;

// A handler is copied under the lock and called outside it, so it may set hooks itself.
template <typename Handler> Handler current(const Handler &handler)
{
    std::lock_guard lock(g_hookLock);
    return handler;
}
} // namespace

void SetTraceHandler(TraceHandler handler, TraceFilter wants)
{
    std::lock_guard lock(g_hookLock);
    g_hasTrace = static_cast<bool>(handler);
    g_traceFilter = wants;
    // Must come after the test of handler above: once moved from, it no longer tells whether a
    // handler was given.
    g_trace = std::move(handler);
}

bool TraceWanted(int kind)
{
    // A quick hint taken without the lock: Trace looks for the handler again itself, but does not
    // apply the filter.
    if (!g_hasTrace.load(std::memory_order_relaxed))
        return false;
    const TraceFilter wants = g_traceFilter.load(std::memory_order_relaxed);
    return !wants || wants(kind);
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

void AssertFailed(const char *condition, SourceLocation where)
{
    const QString cond = QString::fromUtf8(condition);
    const QString place = QString::fromUtf8(where.file_name()) + u':' +
                          QString::number(where.line()) + u' ' +
                          QString::fromUtf8(where.function_name());
    Trace(1, QStringLiteral("Assertion failed: ") + cond, place);
    if (const AssertHandler handler = current(g_assert))
        handler(cond, place);
}

namespace {
// Callers must hold g_hookLock while they use the reference; ApplicationTitle makes its returned
// copy before the lock is released.
QString &applicationTitle()
{
    static QString title;
    return title;
}
} // namespace

void SetApplicationTitle(const QString &title)
{
    std::lock_guard lock(g_hookLock);
    applicationTitle() = title;
}

QString ApplicationTitle()
{
    {
        std::lock_guard lock(g_hookLock);
        if (!applicationTitle().isEmpty())
            return applicationTitle();
    }
    return QCoreApplication::applicationName();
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
