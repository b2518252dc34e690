/*
 * Listens on the trace socket in a thread of its own, decodes what the tracer sends and keeps it
 * until a test asks. The constructor binds and listens first and connects the tracer last; the
 * destructor takes this down in reverse. The serving thread and the test share the record list
 * under one mutex. Queries work on copies, so a record that arrives later does not show in a
 * result already taken.
 */
#pragma once

#include "foundation/uTrace.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Stands in for the trace viewer for one test: while it lives, TraceActive is on and
// every record the readers send is kept.
class TraceCapture
{
public:
    TraceCapture()
    {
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
        // The socket already listens here, so the connection made below waits in the backlog even
        // if the thread has not reached accept yet.
        m_thread = std::thread([this] { serve(); });
        ConnectToTracer();
        EXPECT_TRUE(TraceActive.load());
    }
    ~TraceCapture()
    {
        ResetTrace();
        ::shutdown(m_listen, SHUT_RDWR);
        // After a failed bind or listen no thread was started, and joining it would throw. The
        // socket is closed only after the join because accept still uses its descriptor.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
        ::unlink(QFile::encodeName(TraceSocketPath()).constData());
    }

    std::vector<TraceRec::Decoded> Records()
    {
        std::lock_guard lock(m_mutex);
        return m_records;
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
        m_records.clear();
    }

private:
    void serve()
    {
        for (;;) {
            const int conn = ::accept(m_listen, nullptr, nullptr);
            if (conn < 0)
                return;
            QByteArray buf;
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                buf.append(chunk, n);
                // A stream keeps no record borders: one read may bring half a record or several,
                // so an incomplete rest stays in the buffer for the next read.
                while (buf.size() >= TraceRec::Size) {
                    TraceRec::Decoded d;
                    if (TraceRec::Decode(buf.left(TraceRec::Size), d)) {
                        std::lock_guard lock(m_mutex);
                        m_records.push_back(d);
                    }
                    buf.remove(0, TraceRec::Size);
                    // The acknowledgement goes out after the record is stored, and also for a
                    // record that did not decode.
                    const char ack = 1;
                    ::send(conn, &ack, 1, MSG_NOSIGNAL);
                }
            }
            ::close(conn);
        }
    }

    std::mutex m_mutex;
    std::thread m_thread;
    std::vector<TraceRec::Decoded> m_records;
    int m_listen = -1;
};
