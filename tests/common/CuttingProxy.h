#pragma once

// A TCP forwarder on the loopback address between the driver and the MariaDB server of the
// tests, which cuts one connection at one command of the client, as a dead network path or a
// server that went away does:
//   - BeforeCommand: the line drops before the command reaches the server;
//   - AfterAnswer: the server did the command, the line drops before its answer reaches
//     the client (the client's further packets are held back meanwhile);
//   - Silent: the server did the command, and the line stays open without a byte in either
//     direction until the client gives up (then the server's side is closed as well).
//   - Hold: the command is held back, with everything the client sends after it, and the
//     server's side stays open even when the client gives up, until Release delivers it, as
//     a line that went silent and comes back does.
//   - HoldDropped: held back as with Hold, and the client's side is closed at once: the client
//     sees the line break now, whatever its read wait, while the command is still on its way
//     to the server's session, which lives on.
// A command is a packet of the client that starts a new sequence (number 0) after the log-in;
// the text of a COM_QUERY or COM_STMT_PREPARE is kept, so that a cut can be put at a statement.
// Commands without an answer (COM_STMT_CLOSE) are passed on but neither counted nor cut at: the
// client may be done before they arrive, so counting them would make the numbers depend on
// timing.
// Only commands after Arm count. Other connections and those made after the cut are
// forwarded untouched. The forwarder runs on a thread of its own and stops when destroyed,
// or by itself after two minutes (idleLimit) without a byte, a connection or a call, so that a test
// that forgets it never hangs the run (and one that uses it longer on a slow machine keeps it).

#include "common/MariaDbServer.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <chrono>
#include <memory>

namespace TestSupport {

class CuttingProxy
{
public:
    enum class Cut { BeforeCommand, AfterAnswer, Silent, Hold, HoldDropped };

    // Listens on 127.0.0.1 (a free port) and forwards to the server's host and port; stops
    // by itself once unused for idleLimit.
    explicit CuttingProxy(const MariaDbConnection &server,
                          std::chrono::milliseconds idleLimit = std::chrono::minutes(2));
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    // The server's connection data with the forwarder's port in place of the server's.
    MariaDbConnection Through() const;

    // The cut at the index-th command (from 0) after this call, of any connection; or at the
    // first command after this call whose text contains text (case-sensitive).
    void ArmAt(Cut how, int index);
    void ArmAtText(Cut how, const QByteArray &text);
    // Counts and records commands from now on without cutting.
    void Disarm();
    // Whether the armed cut was made.
    bool HasCut() const;
    // The command at which it was made (as in Commands); empty before.
    QByteArray CutAt() const;
    // The commands since the last Arm or Disarm: a statement's text, else "#" and the
    // command's number.
    QList<QByteArray> Commands() const;

    // Delivers what a Hold cut held back and waits (at most ten seconds) until the server has
    // answered it or closed the line; the answer is dropped when the client is gone. False
    // when nothing was held any more (the server had ended the session).
    bool Release();

    // From now on a command of any connection whose text contains text is not passed on: the
    // forwarder answers it with the error a server gives when it refuses it (its code and
    // message, e.g. a KILL the user has no right to). An empty text refuses nothing.
    void RefuseCommands(const QByteArray &text, int errorCode, const QByteArray &message);

    // On: a new connection is closed at once, as by a server that is down.
    void SetRefusing(bool on);
    // Refusing from the armed cut on (until SetRefusing(false)): the server stays away.
    void RefuseAfterCut();

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace TestSupport
