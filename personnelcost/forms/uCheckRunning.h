#pragma once

// One running instance per user and display. The running program's main window listens on
// a local socket named after its window class in the user's private runtime folder (the one
// the trace viewer's socket uses) with the display in the name; a second start connects,
// sends the recognition message and compares the answer with the instance identification.
// Only a peer of the same user that answers with that number counts: a socket of another
// program, or one that answers another number, is not a running instance.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

// The instance identification: the same number in CheckRunning's expectation and in the
// main window's answer.
inline constexpr quint32 HalvoniInstanceId = 0x48764E31;
// The recognition message (the first user message number plus 66).
inline constexpr quint32 RecognitionMessage = 1090;
// The request to come to the front (the system command that restores or maximises).
inline constexpr quint32 ActivationMessage = 274;

// The socket of ClassName for this user and display.
QString InstanceSocketPath(const QString &ClassName);

// Looks for a running instance of ClassName: sends the recognition message and compares the
// answer with Id. When it answers with Id the search ends with a trace, and with Activate the
// instance is asked to come to the front (restored, or maximised when it is). True when an
// instance answered with Id. A peer that does not answer within TimeoutMs does not count.
bool CheckRunning(const QString &ClassName, quint32 Id, bool Activate, int TimeoutMs = 3000);

// The answering side: listens on ClassName's socket and answers the recognition message with
// Id; an activation request is passed on as ActivationRequested.
class TInstanceListener : public QObject
{
    Q_OBJECT

public:
    TInstanceListener(const QString &ClassName, quint32 Id, QObject *parent = nullptr);
    ~TInstanceListener() override;

    // Takes the socket (a stale one left by a program that died is replaced); false with a
    // trace when the folder is not private, the socket cannot be made, or a live instance
    // holds it (one too busy to answer the check is never displaced).
    bool Listen();
    bool IsListening() const;

Q_SIGNALS:
    void ActivationRequested();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
