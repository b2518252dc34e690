/*
 * Forks the test program, runs a function in the child and lets both sides exchange UTF-8 lines
 * over two pipes, one per direction. In the parent, collect gathers the child's bytes in m_read
 * for Running, Wait, ReadLine and Output; ReadLine moves finished lines on to m_taken, so the two
 * together hold all that was received. m_pid doubles as the state: above zero the child has not
 * been reaped yet, and Running or Kill sets it to -1 once waitpid has delivered the exit code or
 * signal.
 */
#include "common/ForkedChild.h"

#include "platform/ExceptionText.h"

#include <QtCore/QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

void writeAll(int fd, const QByteArray &bytes)
{
    // write may accept only part of the bytes, so each round goes on from done. An interrupted
    // call is repeated; after another error the rest is dropped silently.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            return;
        if (n > 0)
            done += n;
    }
}

// The next line from fd into buffer, waiting at most milliseconds; empty without one.
QByteArray readLine(int fd, QByteArray &buffer, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        // The buffer is searched before the pipe is read, since one read can bring several lines:
        // from "a\nb\n" this call returns "a" and the next finds "b" without reading.
        const qsizetype end = buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            return line;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 50))) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EINTR))
                return QByteArray();
            if (n > 0)
                buffer.append(chunk, n);
        }
        if (deadline.hasExpired())
            return QByteArray();
    }
}

} // namespace

ForkedChild::ForkedChild(const std::function<int(const Channel &channel)> &work)
{
    int up[2];
    int down[2];
    if (::pipe2(up, O_CLOEXEC) != 0)
        return;
    if (::pipe2(down, O_CLOEXEC) != 0) {
        ::close(up[0]);
        ::close(up[1]);
        return;
    }
    // fork copies unflushed stdio buffers, so text still pending here could be printed a second
    // time by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(up[0]);
        ::close(down[1]);
        const int out = up[1];
        const int in = down[0];
        QByteArray heard;
        Channel channel;
        channel.Say = [out](const QString &line) { writeAll(out, line.toUtf8() + '\n'); };
        channel.Hear = [in, &heard](int milliseconds) {
            return QString::fromUtf8(readLine(in, heard, milliseconds));
        };
        // Stays the exit code when the work throws; the exception then arrives at the parent as a
        // line of output. Of a returned code only the low eight bits arrive, so 256 would read as
        // 0.
        int code = 3;
        try {
            code = work(channel);
        } catch (const std::exception &e) {
            writeAll(out, "exception: " + ExceptionText(e).toUtf8() + '\n');
        } catch (...) {
            writeAll(out, "exception\n");
        }
        ::_exit(code);
    }
    ::close(up[1]);
    ::close(down[0]);
    if (m_pid < 0) {
        ::close(up[0]);
        ::close(down[1]);
        return;
    }
    // The parent has closed its copies of the child's ends by now. With up[1] still open here,
    // read would never report the end of the child's output.
    m_fromChild = up[0];
    m_toChild = down[1];
}

ForkedChild::~ForkedChild()
{
    Kill();
    if (m_fromChild >= 0)
        ::close(m_fromChild);
    if (m_toChild >= 0)
        ::close(m_toChild);
}

void ForkedChild::Tell(const QString &line)
{
    if (m_toChild < 0)
        return;
    // a child that has ended gets nothing, and its pipe's signal must not end the test program
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    writeAll(m_toChild, line.toUtf8() + '\n');
    const timespec none{};
    // A SIGPIPE raised by the write stays pending while blocked. It is taken here without waiting,
    // because restoring the old mask would otherwise deliver it.
    while (::sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ForkedChild::collect(int milliseconds)
{
    // With the pipe closed there is nothing to poll, so a plain sleep takes its place; otherwise
    // Wait would spin while a silent child runs on.
    if (m_fromChild < 0) {
        if (milliseconds > 0)
            ::usleep(useconds_t(milliseconds) * 1000);
        return;
    }
    pollfd p{m_fromChild, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0)
        return;
    char buffer[4096];
    const ssize_t n = ::read(m_fromChild, buffer, sizeof buffer);
    if (n > 0) {
        m_read.append(buffer, n);
    } else if (n == 0 || errno != EINTR) {
        ::close(m_fromChild);
        m_fromChild = -1;
    }
}

bool ForkedChild::Running()
{
    if (m_pid <= 0)
        return false;
    // Reading on every check keeps the pipe from filling up: a child blocked in write would never
    // end, and Wait would only run into its deadline.
    collect(0);
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return true;
    // Once reaped, the id may be given to another process, so it is forgotten before a later Kill
    // could signal it.
    m_pid = -1;
    if (WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_signal = WTERMSIG(status);
    return false;
}

bool ForkedChild::Wait(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (Running()) {
        if (deadline.hasExpired())
            return false;
        collect(int(qMin<qint64>(deadline.remainingTime(), 5)));
    }
    return true;
}

QString ForkedChild::ReadLine(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        const qsizetype end = m_read.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_read.left(end);
            // The newline is kept here, so that Output can join m_taken and m_read into the text
            // as it was sent.
            m_taken += m_read.left(end + 1);
            m_read.remove(0, end + 1);
            return QString::fromUtf8(line);
        }
        if (m_fromChild < 0)
            return QString();
        // Noted before collecting, so one more read without waiting follows the deadline. That is
        // how ReadLine(0) still gets a line already lying in the pipe.
        const bool last = deadline.hasExpired();
        collect(last ? 0 : int(qMin<qint64>(deadline.remainingTime(), 50)));
        if (last && m_read.indexOf('\n') < 0)
            return QString();
    }
}

void ForkedChild::Kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    // a child that had ended already keeps its own exit
    if (WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_signal = WTERMSIG(status);
}

QString ForkedChild::Output()
{
    // After the child's end the pipe is read until it closes; while the child runs, only what
    // earlier calls collected is returned.
    if (m_pid <= 0)
        while (m_fromChild >= 0)
            collect(1000);
    return QString::fromUtf8(m_taken + m_read);
}

} // namespace TestSupport
