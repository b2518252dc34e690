#pragma once

#include "common/TestSupport.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Stands in for the trace viewer for one test: listens where the viewer would, keeps
// every record the program sends and answers each with one byte, as the real viewer does.
// By default it also connects the trace to itself, so TraceActive is on while it lives;
// with ListenOnly the test connects (InitTrace) and disconnects (ResetTrace) on its own.
class TraceCapture
{
public:
    enum Mode { ConnectNow, ListenOnly };

    explicit TraceCapture(Mode mode = ConnectNow) : m_mode(mode)
    {
        if (m_mode == ConnectNow)
            ResetTrace();
        const QByteArray path = QFile::encodeName(TraceSocketPath());
        ::unlink(path.constData());
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 4) != 0) {
            ADD_FAILURE() << "trace capture cannot listen on " << path.constData();
            return;
        }
        m_thread = std::thread([this] { serve(); });
        if (m_mode == ConnectNow) {
            ConnectToTracer();
            EXPECT_TRUE(TraceActive.load());
        }
    }
    ~TraceCapture()
    {
        if (m_mode == ConnectNow)
            ResetTrace();
        Stop();
    }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    // The viewer goes away: the connection is closed and nobody listens any more.
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            if (m_listen >= 0)
                ::shutdown(m_listen, SHUT_RDWR);
            if (m_conn >= 0)
                ::shutdown(m_conn, SHUT_RDWR);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0) {
            ::close(m_listen);
            ::unlink(QFile::encodeName(TraceSocketPath()).constData());
        }
        m_listen = -1;
    }

    // The records as received, TraceRec::Size bytes each.
    std::vector<QByteArray> RawRecords()
    {
        std::lock_guard lock(m_mutex);
        return m_raw;
    }
    QByteArray Last()
    {
        std::lock_guard lock(m_mutex);
        return m_raw.empty() ? QByteArray() : m_raw.back();
    }
    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_raw.size();
    }
    // Bytes that did not make a whole record when a connection ended.
    int Stray()
    {
        std::lock_guard lock(m_mutex);
        return m_stray;
    }

    std::vector<TraceRec::Decoded> Records()
    {
        std::vector<TraceRec::Decoded> result;
        for (const QByteArray &raw : RawRecords()) {
            TraceRec::Decoded d;
            if (TraceRec::Decode(raw, d))
                result.push_back(d);
        }
        return result;
    }
    std::vector<TraceRec::Decoded> OfKind(int kind)
    {
        std::vector<TraceRec::Decoded> result;
        for (const TraceRec::Decoded &r : Records()) {
            if (r.kind == kind)
                result.push_back(r);
        }
        return result;
    }
    bool Has(int kind, const QString &text)
    {
        for (const TraceRec::Decoded &r : OfKind(kind)) {
            if (r.text == text)
                return true;
        }
        return false;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_raw.clear();
    }

private:
    void serve()
    {
        for (;;) {
            const int conn = ::accept(m_listen, nullptr, nullptr);
            if (conn < 0)
                return;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) {
                    ::close(conn);
                    return;
                }
                m_conn = conn;
            }
            QByteArray buf;
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                buf.append(chunk, n);
                while (buf.size() >= TraceRec::Size) {
                    {
                        std::lock_guard lock(m_mutex);
                        m_raw.push_back(buf.left(TraceRec::Size));
                    }
                    buf.remove(0, TraceRec::Size);
                    const char ack = 1;
                    ::send(conn, &ack, 1, MSG_NOSIGNAL);
                }
            }
            std::lock_guard lock(m_mutex);
            m_stray += static_cast<int>(buf.size());
            m_conn = -1;
            ::close(conn);
        }
    }

    const Mode m_mode;
    std::mutex m_mutex;
    std::thread m_thread;
    std::vector<QByteArray> m_raw;
    int m_listen = -1;
    int m_conn = -1;
    int m_stray = 0;
    bool m_stopping = false;
};

namespace TestSupport {

// The lines the trace writes to its file (Windows-1252) while body runs; the trace is
// reset afterwards.
inline QStringList TracedLines(const std::function<void()> &body)
{
    const QString file = FreshDir(QStringLiteral("tracefile")) + QStringLiteral("/trace.txt");
    SetTraceFileName(file);
    SetTraceFileMode(true);
    body();
    SetTraceFileMode(false);
    ResetTrace();
    const QByteArray text = ReadFile(file);
    if (text == "<missing>")
        return {};
    return Cp1252::toUnicode(text).split(u'\n', Qt::SkipEmptyParts);
}

inline bool AnyLineContains(const QStringList &lines, const QString &part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.contains(part); });
}

} // namespace TestSupport
