/*
 * Relays TCP connections to a database server, reading the client's packets on the way so that a
 * chosen command can be stopped, refused or left without its answer. A single background thread
 * runs the poll loop in run(): accept() adds a Line, client bytes go through forwardClient(), and
 * server bytes are copied back unparsed. The public calls don't touch the sockets of these lines;
 * they change settings under the mutex, which the thread reads at its next command or round.
 * Release() works as a request and an answer: it sets releaseWanted, then waits for the thread to
 * set released.
 */
#include "common/CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace TestSupport {

namespace {

// Bounds how long a quiet poll round lasts, and so how late run() notices stop, the idle limit or
// a wanted release.
constexpr int kPollMs = 20;

// Writes all of data; false when the peer is gone.
bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // send() may take part of the data, hence the loop. Without MSG_NOSIGNAL, writing to a
        // closed peer would raise SIGPIPE and by default end the whole test program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

int connectTo(const QString &host, int port)
{
    // Close-on-exec keeps the descriptor out of programs the test starts; an inherited copy would
    // hold the connection open after close() here.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    // inet_pton() resolves no names, so localhost is translated by hand. Another host name fails
    // and gives -1, upon which accept() closes the client.
    const QByteArray ip =
        host == QStringLiteral("localhost") ? QByteArray("127.0.0.1") : host.toLatin1();
    if (::inet_pton(AF_INET, ip.constData(), &address.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The server's answer to a command it refuses: an error packet with its code, the general
// SQL state and the message.
QByteArray errorPacket(quint8 sequence, int code, const QByteArray &message)
{
    QByteArray payload;
    payload.append(char(0xFF));
    // The code goes low byte first: 1095 is 0x0447 and is sent as 0x47, 0x04.
    payload.append(char(code & 0xFF));
    payload.append(char((code >> 8) & 0xFF));
    payload.append("#HY000");
    payload.append(message);
    QByteArray packet;
    // The header is the payload's length in three bytes, low byte first, then the sequence number.
    // A five-byte message makes a payload of 1 + 2 + 6 + 5 = 14, so the packet starts 0E 00 00.
    packet.append(char(payload.size() & 0xFF));
    packet.append(char((payload.size() >> 8) & 0xFF));
    packet.append(char((payload.size() >> 16) & 0xFF));
    packet.append(char(sequence));
    return packet + payload;
}

// One client connection and its partner at the server, used by the proxy's thread alone. A side
// that is closed is -1; once both are, run() erases the line.
struct Line
{
    int client = -1;
    int server = -1;
    QByteArray fromClient;   // not yet forwarded: packets are passed on whole
    bool holding = false;    // the armed command went through: nothing more goes to the server
    bool dropAnswer = false; // AfterAnswer: the server's next bytes end the line
    bool silent = false;
    bool held = false;      // Hold: fromClient keeps the held command and what came after it
    bool releasing = false; // Release: the held bytes went to the server, its answer awaited
};

} // namespace

// Three kinds of state: server, listener, port and idleLimit are set before the thread starts and
// stay as they are; stop and lastUse are atomic because they are used without the lock; the fields
// from armed to released need the mutex. lines has no lock and must stay with the thread.
struct CuttingProxy::Private
{
    MariaDbConnection server;
    int listener = -1;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<std::chrono::steady_clock::rep> lastUse{0};
    std::chrono::milliseconds idleLimit{0}; // unused this long (no byte, connection or call)

    // The forwarder is in use now.
    void touch() { lastUse = std::chrono::steady_clock::now().time_since_epoch().count(); }
    // Measured on the steady clock, so a change of the system time can't end the forwarder. A
    // limit of zero is reached at the first check.
    bool idle() const
    {
        const std::chrono::steady_clock::time_point last{
            std::chrono::steady_clock::duration(lastUse.load())};
        return std::chrono::steady_clock::now() - last >= idleLimit;
    }

    mutable std::mutex mutex;
    bool armed = false;
    Cut how = Cut::BeforeCommand;
    int index = -1;  // the index-th command, or
    QByteArray text; // the first command containing this
    int seen = 0;    // commands since Arm
    bool cut = false;
    QByteArray cutAt;
    bool refusing = false;
    bool refuseAfterCut = false;
    QByteArray refusedText; // RefuseCommands
    int refusedCode = 0;
    QByteArray refusedMessage;
    QList<QByteArray> commands;
    bool releaseWanted = false;
    int released = -1; // Release's answer: -1 pending, 0 nothing held, 1 delivered

    std::vector<Line> lines;

    void run();
    void accept();
    void close(Line &line);
    // What the client's complete packets in line.fromClient do; false: the line is closed.
    bool forwardClient(Line &line);
    // Release's work on the proxy's thread.
    void release();
};

void CuttingProxy::Private::release()
{
    bool delivered = false;
    for (Line &line : lines) {
        if (!line.held || line.server < 0)
            continue;
        // Clearing holding lets forwardClient() pass on later packets again. The held bytes are
        // sent as they are, without going through it, so commands that came after the held one are
        // neither recorded nor counted.
        line.held = false;
        line.holding = false;
        if (sendAll(line.server, line.fromClient.constData(), size_t(line.fromClient.size()))) {
            line.fromClient.clear();
            line.releasing = true;
            delivered = true;
        } else {
            close(line);
        }
    }
    // Taken after the sends, so that a slow server doesn't block the public calls. A delivery
    // leaves released at -1: run() sets it to 1 when the server answers or hangs up.
    std::lock_guard lock(mutex);
    releaseWanted = false;
    if (!delivered)
        released = 0;
}

void CuttingProxy::Private::close(Line &line)
{
    if (line.client >= 0)
        ::close(line.client);
    if (line.server >= 0)
        ::close(line.server);
    // The -1 makes a second close() harmless; otherwise it could close a descriptor number that
    // has since been given to another connection.
    line.client = line.server = -1;
}

void CuttingProxy::Private::accept()
{
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    bool refuse = false;
    {
        std::lock_guard lock(mutex);
        refuse = refusing;
    }
    // A refused client and an unreachable server look the same from outside: the connection is
    // accepted and closed at once.
    const int upstream = refuse ? -1 : connectTo(server.host, server.port);
    if (upstream < 0) {
        ::close(client);
        return;
    }
    Line line;
    line.client = client;
    line.server = upstream;
    lines.push_back(line);
}

bool CuttingProxy::Private::forwardClient(Line &line)
{
    // While the line holds or is silent, packets stay unparsed in fromClient. run() still reads
    // from the client, which is how it notices that the client gave up.
    while (!line.holding && !line.silent && line.fromClient.size() >= 4) {
        const auto *head = reinterpret_cast<const unsigned char *>(line.fromClient.constData());
        // Three bytes, low byte first: 05 01 00 is 5 + 256 = 261, so the packet takes 265 bytes
        // with its header. An incomplete one stays in fromClient until more bytes arrive.
        const qsizetype length = head[0] | (head[1] << 8) | (head[2] << 16);
        if (line.fromClient.size() < 4 + length)
            return true;
        const QByteArray packet = line.fromClient.left(4 + length);
        line.fromClient.remove(0, 4 + length);
        bool cutHere = false;
        Cut cutHow = Cut::BeforeCommand;
        QByteArray refusal;
        // COM_QUIT, COM_STMT_SEND_LONG_DATA and COM_STMT_CLOSE get no answer: the client
        // may be done before they arrive here, so they are passed on without counting
        const bool answered =
            length > 0 && packet.at(4) != 0x01 && packet.at(4) != 0x18 && packet.at(4) != 0x19;
        // The client's log-in reply continues the server's greeting and carries a number above 0,
        // so it is forwarded without being taken for a command.
        if (head[3] == 0 && answered) {
            const char command = packet.at(4);
            // The text starts after four header bytes and the command byte. Other commands are
            // named by number: 0x0E becomes "#14".
            QByteArray name = (command == 0x03 || command == 0x16)
                                  ? packet.mid(5)
                                  : "#" + QByteArray::number(int(quint8(command)));
            // Matching and recording happen under one lock, so a command falls wholly before or
            // wholly after a call of ArmAt(). The lock ends with this block, before anything is
            // sent.
            std::lock_guard lock(mutex);
            commands.append(name);
            if (!refusedText.isEmpty() && name.contains(refusedText))
                refusal = errorPacket(quint8(head[3] + 1), refusedCode, refusedMessage);
            // A refused command is recorded but doesn't advance seen, so it shifts the index of a
            // cut.
            if (refusal.isEmpty() && armed && !cut) {
                // With index 2, seen runs 0, 1, 2 and the third command matches. An empty text
                // given to ArmAtText() leaves index at -1, which seen never equals, so no cut is
                // made.
                cutHere = text.isEmpty() ? seen == index : name.contains(text);
                ++seen;
                if (cutHere) {
                    cut = true;
                    cutAt = name;
                    cutHow = how;
                    // Affects new connections in accept(); lines already open carry on.
                    refusing = refusing || refuseAfterCut;
                }
            }
        }
        if (!refusal.isEmpty()) {
            if (!sendAll(line.client, refusal.constData(), size_t(refusal.size()))) {
                close(line);
                return false;
            }
            continue;
        }
        if (cutHere && cutHow == Cut::BeforeCommand) {
            close(line);
            return false;
        }
        if (cutHere && (cutHow == Cut::Hold || cutHow == Cut::HoldDropped)) {
            line.holding = true;
            line.held = true;
            // The packet was taken out above and goes back to the front, so release() sends it
            // ahead of what followed it.
            line.fromClient.prepend(packet);
            if (cutHow == Cut::HoldDropped) {
                ::close(line.client);
                line.client = -1;
                return false; // nothing more comes from the client
            }
            return true;
        }
        if (!sendAll(line.server, packet.constData(), size_t(packet.size()))) {
            close(line);
            return false;
        }
        // The command has already gone to the server here. holding ends the loop, so packets after
        // it stay back.
        if (cutHere) {
            line.holding = true;
            line.dropAnswer = cutHow == Cut::AfterAnswer;
            line.silent = cutHow == Cut::Silent;
        }
    }
    return true;
}

void CuttingProxy::Private::run()
{
    char buffer[65536];
    // A test's forwarder lives as long as the test uses it, however slow the machine; one that
    // is left behind (a held command never released) ends on its own.
    while (!stop && !idle()) {
        bool wantRelease = false;
        {
            std::lock_guard lock(mutex);
            wantRelease = releaseWanted;
        }
        if (wantRelease)
            release();
        std::vector<pollfd> fds;
        fds.push_back({listener, POLLIN, 0});
        for (const Line &line : lines) {
            // poll() skips negative descriptors and reports no events for them, so a line with one
            // side closed can stay in the list and keep its two places.
            fds.push_back({line.client, POLLIN, 0});
            fds.push_back({line.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), kPollMs) <= 0)
            continue;
        touch();
        if (fds[0].revents & POLLIN)
            accept();
        // the lines polled (one accepted just now waits for the next round)
        for (size_t i = 0; i < (fds.size() - 1) / 2; ++i) {
            Line &line = lines[i];
            const pollfd &client = fds[1 + 2 * i];
            const pollfd &server = fds[2 + 2 * i];
            if (line.client < 0 && line.server < 0)
                continue;
            // A hang-up or error is handled by reading as well: recv() returns what is left first,
            // then 0 or -1, which ends the line.
            if (line.client >= 0 && (client.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(line.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    if (line.held) {
                        // the client gave up; what it sent is still on its way
                        ::close(line.client);
                        line.client = -1;
                        continue;
                    }
                    close(line); // the client gave up: the server's side ends too
                    continue;
                }
                line.fromClient.append(buffer, n);
                if (!forwardClient(line))
                    continue;
            }
            if (line.server >= 0 && (server.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(line.server, buffer, sizeof buffer, 0);
                // Set even when recv() returned 0 or an error, so Release() also returns true if
                // the server closes the line instead of answering.
                if (line.releasing) {
                    std::lock_guard lock(mutex);
                    released = 1;
                }
                // Without a client there is nobody to answer, so the first bytes after a release
                // end the line. If the server ends a held session before that, the line goes too
                // and Release() finds nothing held.
                if (n <= 0 || line.dropAnswer || line.client < 0) {
                    close(line);
                    continue;
                }
                if (line.silent)
                    continue; // swallowed
                if (!sendAll(line.client, buffer, size_t(n)))
                    close(line);
            }
        }
        // Erased after the loop, since the loop relies on lines[i] belonging to the descriptors at
        // 1 + 2 * i and 2 + 2 * i.
        std::erase_if(lines, [](const Line &line) { return line.client < 0 && line.server < 0; });
    }
    for (Line &line : lines)
        close(line);
    lines.clear();
}

CuttingProxy::CuttingProxy(const MariaDbConnection &server, std::chrono::milliseconds idleLimit)
    : d(std::make_unique<Private>())
{
    d->server = server;
    d->idleLimit = idleLimit;
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one, which getsockname() then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (d->listener < 0 ||
        ::bind(d->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(d->listener, 16) != 0 ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        throw std::runtime_error("CuttingProxy: no loopback port");
    d->port = ntohs(address.sin_port);
    // Must come before the thread starts: lastUse is still 0, and idle() would count from the
    // clock's epoch and could end run() at once.
    d->touch();
    d->thread = std::thread([this] { d->run(); });
}

CuttingProxy::~CuttingProxy()
{
    // The listener is closed after the join, because the thread polls it until then and its number
    // could be reused.
    d->stop = true;
    d->thread.join();
    ::close(d->listener);
}

MariaDbConnection CuttingProxy::Through() const
{
    MariaDbConnection c = d->server;
    c.host = QStringLiteral("127.0.0.1");
    c.port = d->port;
    return c;
}

// Starts a fresh count; clearing text selects matching by index. Refusals set earlier stay in
// force, and a line already held stays held.
void CuttingProxy::ArmAt(Cut how, int index)
{
    d->touch();
    std::lock_guard lock(d->mutex);
    d->armed = true;
    d->how = how;
    d->index = index;
    d->text.clear();
    d->seen = 0;
    d->cut = false;
    d->commands.clear();
}

void CuttingProxy::ArmAtText(Cut how, const QByteArray &text)
{
    d->touch();
    std::lock_guard lock(d->mutex);
    d->armed = true;
    d->how = how;
    d->index = -1;
    d->text = text;
    d->seen = 0;
    d->cut = false;
    d->commands.clear();
}

void CuttingProxy::Disarm()
{
    d->touch();
    std::lock_guard lock(d->mutex);
    d->armed = false;
    d->cut = false;
    d->commands.clear();
}

// Turns true when forwardClient() matches the command, just before the line is closed or the
// packet sent. Asking repeatedly also keeps the forwarder from going idle.
bool CuttingProxy::HasCut() const
{
    d->touch();
    std::lock_guard lock(d->mutex);
    return d->cut;
}

QByteArray CuttingProxy::CutAt() const
{
    d->touch();
    std::lock_guard lock(d->mutex);
    // cutAt outlives a new arming, so cut decides whether it is current.
    return d->cut ? d->cutAt : QByteArray();
}

QList<QByteArray> CuttingProxy::Commands() const
{
    d->touch();
    std::lock_guard lock(d->mutex);
    return d->commands;
}

bool CuttingProxy::Release()
{
    d->touch();
    {
        std::lock_guard lock(d->mutex);
        d->releaseWanted = true;
        // Reset under the same lock as the request, so an answer left from an earlier call isn't
        // taken for this one.
        d->released = -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(d->mutex);
            if (d->released >= 0)
                return d->released == 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // Ten seconds without an answer also give false, so false alone doesn't prove that nothing was
    // held.
    return false;
}

// Checked for each answered command, armed or not, and kept through ArmAt() and Disarm() until the
// next call replaces it.
void CuttingProxy::RefuseCommands(const QByteArray &text, int errorCode, const QByteArray &message)
{
    d->touch();
    std::lock_guard lock(d->mutex);
    d->refusedText = text;
    d->refusedCode = errorCode;
    d->refusedMessage = message;
}

void CuttingProxy::SetRefusing(bool on)
{
    d->touch();
    std::lock_guard lock(d->mutex);
    d->refusing = on;
    // Either value cancels RefuseAfterCut(), so call that one after this.
    d->refuseAfterCut = false;
}

void CuttingProxy::RefuseAfterCut()
{
    d->touch();
    std::lock_guard lock(d->mutex);
    // Read at the moment of a cut; set after one, it waits for the next armed cut.
    d->refuseAfterCut = true;
}

} // namespace TestSupport
