#pragma once

// Measures how fast a folder takes and gives back data, for the set-up wizard's page
// "Benchmark": writes a new file of blocks of random bytes, bypassing the system's cache
// where the file system allows it, waits, and reads it back. The file is created new (an
// existing one of that name is never touched) and is gone afterwards, whatever happens.
//
// The caller sees the progress and decides on stopping through the observer; the
// measurement itself has no window.

#include <QtCore/QString>

#include <functional>

class TDiskThroughput
{
public:
    static constexpr int BlockSize = 51200;
    // The file in the folder.
    static QString FileName() { return QStringLiteral("Bench.DAT"); }

    struct TObserver
    {
        // The file exists (the measurement has started).
        std::function<void()> Created;
        // After each block of a pass: bytes so far and milliseconds since the pass began.
        std::function<void(bool write, int block, qint64 bytes, qint64 elapsedMs)> Progress;
        // Before each step of the pause between the passes: seconds still to wait.
        std::function<void(double remainingSeconds)> Pausing;
        // Waits one pause step (the wizard serves its events meanwhile).
        std::function<void(int milliseconds)> Wait;
        // True when the user asked to stop; checked before every block and pause step.
        std::function<bool()> Stopped;
    };

    // Writes and reads size bytes (whole blocks) in folder, pausing pauseSteps steps of
    // stepMilliseconds between the passes. Raises Exception with the German message when
    // the file cannot be made or a transfer fails.
    static void Run(const QString &folder, qint64 size, int pauseSteps, int stepMilliseconds,
                    const TObserver &observer);
};
