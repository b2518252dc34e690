#pragma once

// A child process forked from the test program that runs one piece of work and ends, for the
// tests of programs that act at the same moment (starting on one data source, changing one
// settings file, holding a file's lock when killed). A process of its own as a started
// program is, without the cost of loading one: a program under the sanitizers takes a
// fifth of a second to start and as long to check its leaks at the end. The child ends with
// _exit, running nothing of the test program's end.
//
// The work runs in the child with the test program's state as it was at the fork; a work
// that must start fresh resets what it needs (ResetRunState). It talks with the test program
// in lines: what it says comes back through one pipe, what the test program tells it
// through another. Fork only while the test program runs no other thread and holds no file
// lock (the child would share it).

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

#include <sys/types.h>

namespace TestSupport {

class ForkedChild
{
public:
    // The child's side: Say writes a line to the test program at once; Hear waits at most
    // milliseconds for the next line the test program tells (empty: none, or the test
    // program closed its side).
    struct Channel
    {
        std::function<void(const QString &line)> Say;
        std::function<QString(int milliseconds)> Hear;
    };
    // The work's answer is the child's exit code (0: done).
    explicit ForkedChild(const std::function<int(const Channel &channel)> &work);
    // A child still running is killed.
    ~ForkedChild();
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    // Without waiting: true while the child runs.
    bool Running();
    // Waits at most milliseconds for the end; true when it ended.
    bool Wait(int milliseconds);
    // The next line the child said, waiting at most milliseconds (0: only what came);
    // empty without one.
    QString ReadLine(int milliseconds);
    // A line for the child's Hear.
    void Tell(const QString &line);
    void Kill();

    bool Killed() const { return m_signal != 0; }
    int ExitCode() const { return m_exitCode; }
    // Everything the child said (after its end: all of it).
    QString Output();

private:
    void collect(int milliseconds);

    pid_t m_pid = -1;
    int m_fromChild = -1;
    int m_toChild = -1;
    QByteArray m_read;  // what came through the pipe and was not taken by ReadLine
    QByteArray m_taken; // the lines ReadLine gave
    int m_exitCode = -1;
    int m_signal = 0;
};

} // namespace TestSupport
