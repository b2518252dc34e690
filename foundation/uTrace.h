#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <cstdint>

// The diagnostic channel of the whole system. Records go to the trace viewer (a
// separate program listening on the Unix-domain socket "TfTraceWindow"); without a
// viewer they are dropped, except the important kinds, which look for it again.

using TTraceKind = std::uint8_t;

enum : TTraceKind {
    tkOther = 0,
    tkError = 1,
    tkOpen = 2,
    tkClose = 3,
    tkCreate = 4,
    tkDestroy = 5,
    tkSQLExec = 6,
    tkSQLOpen = 7,
    tkGetData = 8,
    tkStart = 9,
    tkFinish = 10,
    tkErrorSQL = 11,
    tkEnter = 12,
    tkLeave = 13,
    tkSettings = 14,
    tkTranslate = 15,
    tkProfiling = 16,
    tkWarning = 17,
    tkHint = 18,
    tkValue = 19,
    tkSetData = 20,
    tkNetCom = 21,
    tkPrinting = 22,
    tkPainting = 23,
};

constexpr int TraceKindCount = 24;

// The fixed nine-character name of a kind ("SQL Open "); "Kind  nnn" outside 0-23.
QString TraceKindName(int kind);
// Errors, SQL errors, warnings and network records: looked for the viewer again.
bool IsImportantTraceKind(int kind);

// The record as it travels to the viewer, little-endian, texts in Windows-1252.
namespace TraceRec {
constexpr int Size = 2264;
constexpr int TimeOffset = 0;  // double, days since 30.12.1899, local time
constexpr int PidOffset = 8;   // uint32
constexpr int KindOffset = 12; // byte
constexpr int TextOffset = 13; // length byte + up to 200 characters
constexpr int TextMax = 200;
constexpr int DetailOffset = 214; // up to 2047 bytes + zero byte
constexpr int DetailMax = 2047;

struct Decoded
{
    double time = 0;
    quint32 pid = 0;
    int kind = 0;
    QString text;
    QString detail;
};
// Reads a received record (for the viewer); false when the size is wrong.
bool Decode(const QByteArray &record, Decoded &out);
} // namespace TraceRec

// True once the viewer has been found; callers test it before building long texts.
extern std::atomic<bool> TraceActive;

// Whether TraceMsg would write a record of this kind now (file mode, a viewer found, or
// an important kind that looks for the viewer again); the lower layers' trace filter.
bool TraceKindWanted(int kind);

// Level is accepted for the callers' sake and written nowhere.
void TraceMsg(int kind, int level, const QString &text, const QString &detail = QString());
void TraceLine(int kind, const QString &text);

// Looks for the viewer and announces the process the first time it is found.
void ConnectToTracer();

// The system's text for errno (at most 511 characters).
QString SysErrorText();
void TraceLastError(const QString &prefix);
// Only when errno is set; resets errno afterwards.
void TraceIfLastError(const QString &prefix);

// Start of the trace: called first in main, before anything else traces. Sets the
// trace file name, routes the platform layer's traces here and looks for the viewer.
void InitTrace(const QString &programName);
// End of the trace: the last record for the viewer, then the link is closed.
void DoneTrace();

// The viewer's socket: "TfTraceWindow" in TraceSocketDir().
QString TraceSocketPath();
// $XDG_RUNTIME_DIR (the user's private folder), else our own folder "TfTraceWindow-<uid>"
// in the temporary folder ($TMPDIR or /tmp). Records carry SQL texts with their values:
// the program sends them only to a viewer of its own user (checked by the socket's peer
// credentials), and only through our own folder when it is private (IsPrivateTraceDir).
QString TraceSocketDir();
// A real folder (not a link) of the effective user, with no rights for group or others;
// otherwise false and, with why, the German reason.
bool IsPrivateTraceDir(const QString &dir, QString *why = nullptr);
// For the viewer: without $XDG_RUNTIME_DIR, creates our own folder with mode 0700 when
// missing and checks it.
bool PrepareTraceSocketDir(QString *error);

// File mode: each record is appended as one line to the trace file instead. The
// programs never switch it on; it serves developers and tests.
void SetTraceFileMode(bool on);
bool TraceFileMode();
void SetTraceFileName(const QString &fileName);
QString TraceFileName();
// "trace.txt" in the program folder when that is writable, else in the user's data
// folder of the program.
QString DefaultTraceFileName(const QString &programName);

// How often the viewer has been looked for (a connect attempt each), for tests.
int TraceConnectAttempts();
// Back to the state before InitTrace (link closed, counters zero, file mode off).
void ResetTrace();
