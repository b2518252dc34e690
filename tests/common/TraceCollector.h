#pragma once

// Collects what the lower layers trace (Platform::Trace) while it lives; the trace hook is
// emptied again when it goes.

#include "platform/PlatformHooks.h"

#include <QtCore/QString>

#include <mutex>
#include <vector>

namespace TestSupport {

struct TraceLine
{
    int kind = 0;
    QString text;
    QString detail;
};

class TraceCollector
{
public:
    TraceCollector()
    {
        Platform::SetTraceHandler([this](int kind, const QString &text, const QString &detail) {
            std::lock_guard guard(m_lock);
            m_lines.push_back({kind, text, detail});
        });
    }
    ~TraceCollector() { Platform::SetTraceHandler({}); }
    TraceCollector(const TraceCollector &) = delete;
    TraceCollector &operator=(const TraceCollector &) = delete;

    std::vector<TraceLine> Lines() const
    {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    std::vector<TraceLine> ofKind(int kind) const
    {
        std::vector<TraceLine> result;
        for (const TraceLine &l : Lines()) {
            if (l.kind == kind)
                result.push_back(l);
        }
        return result;
    }
    // A line of that kind with exactly that text.
    bool Has(int kind, const QString &text) const
    {
        for (const TraceLine &l : Lines()) {
            if (l.kind == kind && l.text == text)
                return true;
        }
        return false;
    }
    // A line whose text or detail contains part.
    bool anyContains(const QString &part) const
    {
        for (const TraceLine &l : Lines()) {
            if (l.text.contains(part) || l.detail.contains(part))
                return true;
        }
        return false;
    }
    bool IsEmpty() const { return Lines().empty(); }
    void Clear()
    {
        std::lock_guard guard(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<TraceLine> m_lines;
};

} // namespace TestSupport
