#pragma once

#include <QtCore/QtGlobal>

#include <ctime>

// The processor time of the calling thread (page faults included): under load it counts the
// work the thread did, not the time it waited for a core.
inline qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double ThreadCpuMs()
{
    return double(ThreadCpuNs()) / 1e6;
}
