#include "invoicebook/uFiBuSchnittstelle.h"

#include "foundation/uTrace.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/RunState.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kBlockSize = 256 * 1024;
constexpr const char *kNames[SchnittstellenAnzahl] = {"XXSEQINP", "XXSEQISA", "XXSEQIKO"};

struct TSchnittstellenState
{
    TFiBuSchnittstelle::TWriteHook writeHook; // tests only
    TFiBuSchnittstelle::TSyncHook syncHook;   // tests only
};

TSchnittstellenState &schnittstellenState()
{
    return RunState<TSchnittstellenState>();
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of data, retrying short writes; false with errno set on failure.
bool writeAll(int fd, TSchnittstelle datei, const char *data, qint64 size)
{
    while (size > 0) {
        const TFiBuSchnittstelle::TWriteHook &hook = schnittstellenState().writeHook;
        const qint64 n = hook ? hook(datei, fd, data, size) : ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// fsync(2), or the test's hook in its place.
int syncFd(int fd)
{
    const TFiBuSchnittstelle::TSyncHook &hook = schnittstellenState().syncHook;
    return hook ? hook(fd) : ::fsync(fd);
}

// Makes the folder's names (a rename, a new or removed file) last; false with errno set when
// that fails. A file system that cannot sync a folder (EINVAL) keeps its names without it.
bool syncDirectory(const QString &dir)
{
    const int fd = ::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncFd(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

struct TJournal
{
    int UebergabeNr = 0;
    // -1: the file did not exist
    std::array<qint64, SchnittstellenAnzahl> Groesse{-1, -1, -1};
};

constexpr const char *kJournalNummer = "UebergabeNr";
constexpr const char *kJournalPruefsumme = "Pruefsumme";
// A journal is a few lines; anything longer is not one of ours.
constexpr qint64 kJournalHoechstens = 4096;

// FNV-1a over the journal's lines before its closing line.
quint32 journalChecksum(const QByteArray &text)
{
    quint32 hash = 2166136261u;
    for (char c : text) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

bool digitsOnly(const QByteArray &text, qsizetype maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Every key exactly once, values of digits only (a size may be "-1": the file did not
// exist), the lines ended by CR LF, and a closing line with the checksum of the lines
// before it; anything else is damage.
bool parseJournal(const QByteArray &text, TJournal &j)
{
    if (text.size() > kJournalHoechstens || !text.endsWith("\r\n"))
        return false;
    QList<QByteArray> lines = text.chopped(2).split('\n');
    if (lines.size() != 2 + SchnittstellenAnzahl)
        return false;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].endsWith('\r'))
            return false;
        lines[i].chop(1);
    }
    const QByteArray closing = lines.takeLast();
    const QByteArray prefix = QByteArray(kJournalPruefsumme) + '=';
    if (!closing.startsWith(prefix) || !digitsOnly(closing.mid(prefix.size()), 10))
        return false;
    const QByteArray body = text.left(text.size() - closing.size() - 2);
    if (closing.mid(prefix.size()).toULongLong() != journalChecksum(body))
        return false;

    bool haveNumber = false;
    std::array<bool, SchnittstellenAnzahl> have{};
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return false;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == kJournalNummer) {
            if (haveNumber || !digitsOnly(value, 9) || value.toInt() <= 0)
                return false;
            j.UebergabeNr = value.toInt();
            haveNumber = true;
            continue;
        }
        int datei = -1;
        for (int i = 0; i < SchnittstellenAnzahl; ++i)
            if (key == kNames[i])
                datei = i;
        if (datei < 0 || have[size_t(datei)])
            return false;
        if (value == "-1")
            j.Groesse[size_t(datei)] = -1;
        else if (digitsOnly(value, 18))
            j.Groesse[size_t(datei)] = value.toLongLong();
        else
            return false;
        have[size_t(datei)] = true;
    }
    return haveNumber && have[0] && have[1] && have[2];
}

// The highest transfer number: one line with the number, a closing line with the checksum
// of that line; anything else is damage.
bool parseNummer(const QByteArray &text, int &uebergabeNr)
{
    if (text.size() > kJournalHoechstens || !text.endsWith("\r\n"))
        return false;
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    if (lines.size() != 2 || !lines[0].endsWith('\r'))
        return false;
    const QByteArray prefix = QByteArray(kJournalPruefsumme) + '=';
    const QByteArray &closing = lines[1];
    if (!closing.startsWith(prefix) || !digitsOnly(closing.mid(prefix.size()), 10))
        return false;
    const QByteArray body = lines[0] + '\n';
    if (closing.mid(prefix.size()).toULongLong() != journalChecksum(body))
        return false;
    const QByteArray number = QByteArray(kJournalNummer) + '=';
    const QByteArray line = lines[0].chopped(1);
    if (!line.startsWith(number) || !digitsOnly(line.mid(number.size()), 9))
        return false;
    uebergabeNr = line.mid(number.size()).toInt();
    return uebergabeNr > 0;
}

// ---- Files of the folder --------------------------------------------------------------------
//
// The folder is shared with the client's other users: a name in it may be a link to any
// file the user can write, or something that is no file at all. Every file is opened
// without following a link, and only a regular file is used.

QString notRegularText(const QString &path)
{
    return u"Die Datei [%1] im Schnittstellenverzeichnis ist keine gewöhnliche Datei (z. B. ein "
           u"symbolischer Verweis oder ein Verzeichnis). Die Übergabe an die FiBu wird nicht "
           u"gestartet; bitte lassen Sie das Verzeichnis prüfen."_s.arg(path);
}

[[noreturn]] void refuseNotRegular(const QString &path)
{
    throw EInOutError(notRegularText(path));
}

// Opens path without following a link (O_NOFOLLOW, and no blocking on a FIFO); refuses
// anything that is not a regular file. -1 with errno set when the open fails otherwise
// (ENOENT: the file does not exist).
int openRegular(const QString &path, int flags, mode_t mode = 0)
{
    const int fd =
        ::open(encoded(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENXIO || error == EISDIR || error == ENOTDIR ||
            error == EWOULDBLOCK)
            refuseNotRegular(path);
        errno = error;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuseNotRegular(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Whether something (a file, a link, anything) has that name; a regular file or nothing
// is what the folder may hold.
bool nameTaken(const QString &path, struct stat &st)
{
    return ::lstat(encoded(path).constData(), &st) == 0;
}

// Removes path when it is still the file fd has open (lstat, not following a link).
bool removeIfSame(const QString &path, int fd)
{
    struct stat byName;
    struct stat byFd;
    if (!nameTaken(path, byName) || ::fstat(fd, &byFd) != 0)
        return true; // gone already
    if (!S_ISREG(byName.st_mode) || byName.st_dev != byFd.st_dev || byName.st_ino != byFd.st_ino)
        return true; // someone else's now: not ours to remove
    return ::unlink(encoded(path).constData()) == 0;
}

qint64 fileSize(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

// Reads at most one byte more than a journal or number file may hold (so that a longer file
// is seen as damaged) and closes the file.
QByteArray readSmallAndClose(int fd)
{
    QByteArray text(kJournalHoechstens + 1, '\0');
    qsizetype length = 0;
    while (length < text.size()) {
        const ssize_t n = ::read(fd, text.data() + length, size_t(text.size() - length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += n;
    }
    ::close(fd);
    text.truncate(length);
    return text;
}

// ---- The records behind a journal's size ------------------------------------------------------

constexpr int kSatzLaenge[SchnittstellenAnzahl] = {632, 394, 1276};
constexpr qsizetype kLaufOffset = 17; // ErfassungsStapelNr of posting and tax-split records
constexpr int kLaufBreite = 6;

bool readAt(int fd, qint64 offset, char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        offset += n;
        size -= n;
    }
    return true;
}

// Whether the bytes from `from` to the end of the file are records of run uebergabeNr
// and `from` is where a record begins: whole records of the file's length ended by CR LF,
// each with the application's mark and (posting and tax-split records) the run's number;
// only the very last may be cut short, as a write that died leaves it.
bool recordsOfRun(int fd, TSchnittstelle datei, qint64 from, qint64 size, int uebergabeNr)
{
    if (from > 0) {
        char before[2];
        if (from < 2 || !readAt(fd, from - 2, before, 2) || before[0] != '\r' || before[1] != '\n')
            return false;
    }
    QByteArray tag(kLaufBreite, ' ');
    PutIntField(uebergabeNr, kLaufBreite, tag.data());
    const qint64 recordSize = kSatzLaenge[datei] + 2;
    QByteArray record(recordSize, '\0');
    for (qint64 at = from; at < size; at += recordSize) {
        const qint64 n = std::min(recordSize, size - at);
        if (!readAt(fd, at, record.data(), n))
            return false;
        const QByteArrayView got(record.constData(), n);
        const qsizetype body = std::min<qsizetype>(n, kSatzLaenge[datei]);
        if (got.first(body).contains('\r') || got.first(body).contains('\n'))
            return false;
        if (got[0] != 'L' || (n > 1 && got[1] != 'M'))
            return false;
        if (datei != sdAnschriften && n > kLaufOffset) {
            const qsizetype k = std::min<qsizetype>(kLaufBreite, n - kLaufOffset);
            if (got.sliced(kLaufOffset, k) != QByteArrayView(tag).first(k))
                return false;
        }
        if (n == recordSize) {
            if (got.last(2) != "\r\n")
                return false;
        } else if (n > kSatzLaenge[datei]) {
            if (got[kSatzLaenge[datei]] != '\r')
                return false;
        }
    }
    return true;
}

} // namespace

QString SchnittstellenName(TSchnittstelle datei)
{
    return QString::fromLatin1(kNames[datei]);
}

QString SchnittstellenDatei(const QString &verzeichnis, TSchnittstelle datei)
{
    const QString existing = FindFileCaseInsensitive(verzeichnis, SchnittstellenName(datei));
    if (!existing.isEmpty())
        return existing;
    return QDir(verzeichnis).filePath(SchnittstellenName(datei));
}

TSatzZaehlung SchnittstellenSaetze(const QString &verzeichnis, TSchnittstelle datei)
{
    TSatzZaehlung result;
    if (datei == sdAnschriften)
        return result;
    const QString name = SchnittstellenDatei(verzeichnis, datei);
    const int fd = openRegular(name, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return result;
        throw EInOutError(u"Die Schnittstellendatei [%1] kann nicht gelesen werden: %2"_s.arg(
            name, errnoText(error)));
    }
    const TSatzLayout &layout = datei == sdBuchungen ? XXSEQINPLayout() : XXSEQISALayout();
    const int nummer = layout.IndexOf(u"ErfassungsStapelNr"_s);
    const int firma = layout.IndexOf(u"Firmennummer"_s);
    const int beleg = layout.IndexOf(u"Belegnummer"_s);
    // a split line's record books on the contra account, its contra account is the invoice's
    const int art = layout.IndexOf(u"Buchungsart_KZ"_s);
    const int kontoSA = layout.IndexOf(u"Konto_SA"_s);
    const int kontoNr = layout.IndexOf(u"Konto_Nr"_s);
    const int gegenSA = layout.IndexOf(u"Gegenkonto_SA"_s);
    const int gegenNr = layout.IndexOf(u"Gegenkonto_Nr"_s);
    const auto count = [&](const QByteArray &record) {
        if (record.size() != layout.Laenge || !record.startsWith("LM"))
            return;
        const bool sab = art >= 0 && FieldValue(layout, record, art).toString() == u"SAB"_s;
        const int sa = FieldValue(layout, record, sab ? gegenSA : kontoSA).toInt();
        const int nr = FieldValue(layout, record, sab ? gegenNr : kontoNr).toInt();
        TSatzKennung k;
        k.UebergabeNr = FieldValue(layout, record, nummer).toInt();
        k.Firma = FieldValue(layout, record, firma).toInt();
        k.Belegnummer = qint64(std::llround(FieldValue(layout, record, beleg).toDouble()));
        k.Konto = sa < 0 || nr < 0 ? -1 : sa * 100000000 + nr;
        ++result[k];
    };
    QByteArray pending;
    QByteArray block(kBlockSize, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw EInOutError(u"Die Schnittstellendatei [%1] kann nicht gelesen werden: %2"_s.arg(
                name, errnoText(error)));
        }
        if (n == 0)
            break;
        pending.append(block.constData(), n);
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf("\r\n", start)) >= 0; start = end + 2)
            count(pending.sliced(start, end - start));
        pending.remove(0, start);
    }
    ::close(fd);
    // what follows the last CR LF is a record still being written
    return result;
}

QString SchnittstellenSperrDatei(const QString &verzeichnis)
{
    return QDir(verzeichnis).filePath(u"XXSEQ.LCK"_s);
}

QString SchnittstellenJournal(const QString &verzeichnis)
{
    return QDir(verzeichnis).filePath(u"XXSEQ.JNL"_s);
}

QString SchnittstellenNummerDatei(const QString &verzeichnis)
{
    return QDir(verzeichnis).filePath(u"XXSEQ.NR"_s);
}

QByteArray SchnittstellenNummerText(int uebergabeNr)
{
    const QByteArray text =
        QByteArray(kJournalNummer) + '=' + QByteArray::number(uebergabeNr) + "\r\n";
    return text + kJournalPruefsumme + '=' + QByteArray::number(journalChecksum(text)) + "\r\n";
}

QByteArray SchnittstellenJournalText(int uebergabeNr,
                                     const std::array<qint64, SchnittstellenAnzahl> &groessen)
{
    QByteArray text = QByteArray(kJournalNummer) + '=' + QByteArray::number(uebergabeNr) + "\r\n";
    for (int i = 0; i < SchnittstellenAnzahl; ++i)
        text += QByteArray(kNames[i]) + '=' + QByteArray::number(groessen[size_t(i)]) + "\r\n";
    return text + kJournalPruefsumme + '=' + QByteArray::number(journalChecksum(text)) + "\r\n";
}

struct TFiBuSchnittstelle::Private
{
    QString dir;
    int lockFd = -1;
    std::array<QString, SchnittstellenAnzahl> names;
    std::array<int, SchnittstellenAnzahl> fds{-1, -1, -1};
    std::array<QByteArray, SchnittstellenAnzahl> buffers;
    TJournal journal;
    bool open = false; // files open and journal written: Rollback has work to do

    void closeFiles()
    {
        for (int &fd : fds) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        for (QByteArray &b : buffers)
            b.clear();
    }

    void writeBuffer(int i)
    {
        QByteArray &buffer = buffers[size_t(i)];
        if (buffer.isEmpty())
            return;
        if (!writeAll(fds[size_t(i)], TSchnittstelle(i), buffer.constData(), buffer.size())) {
            const int error = errno;
            throw EInOutError(
                u"Die Schnittstellendatei [%1] konnte nicht geschrieben werden: %2"_s.arg(
                    names[size_t(i)], errnoText(error)));
        }
        buffer.clear();
    }

    // Replaces path with text through a new temporary file, synced, renamed over it; the
    // file is for the client's group only, whatever the umask. what names the file in the
    // message ("Das Protokoll [%1] der Übergabe").
    // Not Platform::ReplaceFileWith: the transfer may only go on when the folder holds the
    // new name (that replacement traces a failed folder sync and succeeds), a journal whose
    // name may not last is taken away again, the mode is 0660 and not the previous file's,
    // and the transfer's tests fail each sync through this unit's own hook.
    void writeThroughTemp(const QString &path, const QByteArray &text, const QString &what,
                          bool removeUnlessSynced = false)
    {
        const QString temp = path + u".tmp"_s;
        struct stat st;
        if (nameTaken(path, st) && !S_ISREG(st.st_mode))
            refuseNotRegular(path);
        // a temporary file left by a run that died is removed, anything else refused; the
        // new one is created afresh, never written through an existing name
        if (nameTaken(temp, st)) {
            if (!S_ISREG(st.st_mode))
                refuseNotRegular(temp);
            ::unlink(encoded(temp).constData());
        }
        const int fd = ::open(encoded(temp).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
        bool ok = fd >= 0;
        int error = errno;
        if (ok) {
            ok = ::fchmod(fd, 0660) == 0 &&
                 ::write(fd, text.constData(), size_t(text.size())) == text.size() &&
                 syncFd(fd) == 0;
            error = errno;
            ::close(fd);
        }
        if (ok) {
            ok = ::rename(encoded(temp).constData(), encoded(path).constData()) == 0;
            error = errno;
        }
        if (!ok) {
            if (fd >= 0)
                ::unlink(encoded(temp).constData());
            throw EInOutError(what.arg(path) + u" konnte nicht geschrieben werden: "_s +
                              errnoText(error));
        }
        // Until the folder is synced the new name may yet be lost with the power: what
        // relies on it must not go on. removeUnlessSynced takes the name away again.
        if (!syncDirectory(dir)) {
            const int syncError = errno;
            if (removeUnlessSynced) {
                ::unlink(encoded(path).constData());
                syncDirectory(dir);
            }
            throw EInOutError(what.arg(path) + u" konnte nicht gesichert werden: "_s +
                              errnoText(syncError));
        }
    }

    // A journal that may not last is no journal: when the folder cannot be synced the run
    // stops before its first record, and the journal goes again.
    void writeJournal()
    {
        writeThroughTemp(SchnittstellenJournal(dir),
                         SchnittstellenJournalText(journal.UebergabeNr, journal.Groesse),
                         u"Das Protokoll [%1] der Übergabe"_s, true);
    }

    // The highest transfer number written into the folder; 0 when none was kept yet.
    int readNummer() const
    {
        const QString path = SchnittstellenNummerDatei(dir);
        const int fd = openRegular(path, O_RDONLY);
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT)
                return 0;
            throw EInOutError(u"Die Datei [%1] mit der höchsten Übergabenummer kann nicht gelesen "
                              u"werden: %2"_s.arg(path, errnoText(error)));
        }
        const QByteArray text = readSmallAndClose(fd);
        int nummer = 0;
        if (!parseNummer(text, nummer)) {
            throw EInOutError(
                u"Die Datei [%1] mit der höchsten Übergabenummer ist beschädigt. Die Übergabe an "
                u"die FiBu wird nicht gestartet, damit keine Übergabenummer doppelt vergeben "
                u"wird; bitte lassen Sie das Verzeichnis prüfen."_s.arg(path));
        }
        return nummer;
    }

    // Keeps uebergabeNr as the highest number when it is above the one kept.
    void raiseNummer(int uebergabeNr)
    {
        if (uebergabeNr <= 0 || uebergabeNr <= readNummer())
            return;
        writeThroughTemp(SchnittstellenNummerDatei(dir), SchnittstellenNummerText(uebergabeNr),
                         u"Die Datei [%1] mit der höchsten Übergabenummer"_s);
    }

    void removeJournal()
    {
        ::unlink(encoded(SchnittstellenJournal(dir)).constData());
        syncDirectory(dir);
    }

    // Cuts each open file back to its old size through its own descriptor and removes one
    // the run created; a file that is already shorter was emptied meanwhile and stays.
    void cutBackOpenFiles()
    {
        QStringList failures;
        for (int i = 0; i < SchnittstellenAnzahl; ++i) {
            const int fd = fds[size_t(i)];
            if (fd < 0)
                continue; // never opened: nothing of this run is in it
            const qint64 old = journal.Groesse[size_t(i)];
            const QString &name = names[size_t(i)];
            if (old < 0) {
                if (!removeIfSame(name, fd))
                    failures.append(name + u": "_s + errnoText(errno));
                continue;
            }
            if (fileSize(fd) <= old)
                continue;
            if (::ftruncate(fd, old) != 0 || syncFd(fd) != 0)
                failures.append(name + u": "_s + errnoText(errno));
        }
        closeFiles();
        syncDirectory(dir);
        if (!failures.isEmpty())
            throw cutBackError(failures);
    }

    static EInOutError cutBackError(const QStringList &failures)
    {
        return EInOutError(u"Die Schnittstellendateien konnten nicht auf ihren alten Stand "
                           u"zurückgesetzt werden:\r\n"_s +
                           failures.join(u"\r\n"_s));
    }
};

// The files a recovery cuts back, each opened once: the check and the cut see the same file.
struct TWiederherstellungsDateien
{
    std::array<QString, SchnittstellenAnzahl> names;
    std::array<int, SchnittstellenAnzahl> fds{-1, -1, -1};
    ~TWiederherstellungsDateien()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
};

TFiBuSchnittstelle::TFiBuSchnittstelle(const QString &verzeichnis) : d(std::make_unique<Private>())
{
    d->dir = verzeichnis;
}

TFiBuSchnittstelle::~TFiBuSchnittstelle()
{
    // Whatever ends the run without Commit (an error of any kind, or none) cuts back.
    if (d->open) {
        try {
            Rollback();
        } catch (const Exception &e) {
            TraceMsg(tkError, 0, u"TFiBuSchnittstelle: "_s + e.Message());
        } catch (...) {
            TraceMsg(tkError, 0,
                     u"TFiBuSchnittstelle: die Schnittstellendateien konnten nicht "
                     u"zurückgesetzt werden"_s);
        }
    }
    d->closeFiles();
    if (d->lockFd >= 0)
        ::close(d->lockFd); // releases the lock
}

const QString &TFiBuSchnittstelle::Verzeichnis() const
{
    return d->dir;
}

QString TFiBuSchnittstelle::DateiName(TSchnittstelle datei) const
{
    if (!d->names[datei].isEmpty())
        return d->names[datei];
    return SchnittstellenDatei(d->dir, datei);
}

void TFiBuSchnittstelle::SetWriteHook(TWriteHook hook)
{
    schnittstellenState().writeHook = std::move(hook);
}

void TFiBuSchnittstelle::SetSyncHook(TSyncHook hook)
{
    schnittstellenState().syncHook = std::move(hook);
}

void TFiBuSchnittstelle::Sperren(int timeoutMs)
{
    if (!VersucheSperre(timeoutMs)) {
        throw Exception(u"Gerade läuft an einem anderen Arbeitsplatz eine Übergabe an die FiBu "
                        u"in das Verzeichnis [%1]. Bitte versuchen Sie es später noch "
                        u"einmal."_s.arg(d->dir));
    }
}

bool TFiBuSchnittstelle::VersucheSperre(int timeoutMs)
{
    if (d->lockFd >= 0)
        return true;
    const QString lockName = SchnittstellenSperrDatei(d->dir);
    // Every workstation of the client's group must be able to take the lock: a new lock
    // file gets the interface files' mode whatever the umask; an existing one keeps its mode.
    // Either is opened for writing: the lock is a byte-range lock (what a network folder
    // makes of every lock), and an exclusive one needs a descriptor open for writing.
    int fd = ::open(encoded(lockName).constData(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd >= 0 && ::fchmod(fd, 0660) != 0) {
        const int error = errno;
        ::close(fd);
        throw EInOutError(u"Die Sperrdatei [%1] der FiBu-Übergabe kann nicht angelegt werden: "
                          u"%2"_s.arg(lockName, errnoText(error)));
    }
    if (fd < 0 && errno == EEXIST) {
        fd = openRegular(lockName, O_RDWR);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            throw EInOutError(
                u"Die Sperrdatei [%1] der FiBu-Übergabe kann nicht zum Schreiben geöffnet "
                u"werden: %2. Jeder Arbeitsplatz braucht Lese- und Schreibrecht auf diese "
                u"Datei; bitte lassen Sie ihre Rechte prüfen."_s.arg(lockName, errnoText(errno)));
        }
    }
    if (fd < 0) {
        throw EInOutError(
            u"Die Sperrdatei [%1] der FiBu-Übergabe kann nicht angelegt werden: %2"_s.arg(
                lockName, errnoText(errno)));
    }
    // An open-file-description lock on the whole file: held by this descriptor alone (two
    // runs of one process exclude each other too) and released when it is closed.
    struct flock range
    {
    };
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    const QDeadlineTimer deadline(timeoutMs);
    while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        const int error = errno;
        if (error != EAGAIN && error != EACCES && error != EINTR) {
            ::close(fd);
            throw EInOutError(u"Die Sperrdatei [%1] der FiBu-Übergabe kann nicht gesperrt "
                              u"werden: %2"_s.arg(lockName, errnoText(error)));
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return false;
        }
        QThread::msleep(20);
    }
    d->lockFd = fd;
    return true;
}

void TFiBuSchnittstelle::Pruefen() const
{
    QStringList names = {SchnittstellenSperrDatei(d->dir), SchnittstellenJournal(d->dir),
                         SchnittstellenJournal(d->dir) + u".tmp"_s,
                         SchnittstellenNummerDatei(d->dir),
                         SchnittstellenNummerDatei(d->dir) + u".tmp"_s};
    for (int i = 0; i < SchnittstellenAnzahl; ++i)
        names.append(SchnittstellenDatei(d->dir, TSchnittstelle(i)));
    for (const QString &name : names) {
        struct stat st;
        if (nameTaken(name, st) && !S_ISREG(st.st_mode))
            refuseNotRegular(name);
    }
}

TWiederherstellung
TFiBuSchnittstelle::Recover(const std::function<bool(int uebergabeNr)> &committed)
{
    const QString path = SchnittstellenJournal(d->dir);
    struct stat st;
    if (!nameTaken(path, st))
        return TWiederherstellung::NichtsZuTun;
    const EInOutError damaged(
        u"Das Protokoll [%1] einer abgebrochenen Übergabe ist beschädigt. Bitte "
        u"prüfen Sie die Schnittstellendateien und löschen Sie das Protokoll."_s.arg(path));
    TJournal j;
    {
        const int fd = openRegular(path, O_RDONLY);
        if (fd < 0) {
            throw EInOutError(u"Das Protokoll [%1] einer abgebrochenen Übergabe kann nicht "
                              u"gelesen werden: %2"_s.arg(path, errnoText(errno)));
        }
        const QByteArray text = readSmallAndClose(fd);
        if (!parseJournal(text, j))
            throw damaged;
    }
    if (committed(j.UebergabeNr)) {
        TraceMsg(
            tkWarning, 0,
            u"TFiBuSchnittstelle.Recover(): Übergabe %1 war abgeschlossen, Protokoll entfernt"_s
                .arg(j.UebergabeNr));
        // its number is taken: the journal goes only once it is kept as the highest
        d->raiseNummer(j.UebergabeNr);
        d->removeJournal();
        return TWiederherstellung::Abgeschlossen;
    }

    // Every file is checked before the first is cut: what lies behind the journal's size
    // must be the records of that run, else nothing is touched.
    TWiederherstellungsDateien files;
    for (int i = 0; i < SchnittstellenAnzahl; ++i) {
        const QString name = SchnittstellenDatei(d->dir, TSchnittstelle(i));
        const int fd = openRegular(name, O_RDWR);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            throw EInOutError(u"Die Schnittstellendatei [%1] kann nicht geöffnet werden: %2"_s.arg(
                name, errnoText(errno)));
        }
        files.names[size_t(i)] = name;
        files.fds[size_t(i)] = fd;
        const qint64 old = j.Groesse[size_t(i)];
        const qint64 size = fileSize(fd);
        if (old >= 0 && size <= old)
            continue; // nothing of the run in it, or emptied meanwhile
        if (!recordsOfRun(fd, TSchnittstelle(i), std::max<qint64>(old, 0), size, j.UebergabeNr)) {
            TraceMsg(tkError, 0,
                     u"TFiBuSchnittstelle.Recover(): [%1] hinter Größe %2 nicht von Übergabe %3"_s
                         .arg(name)
                         .arg(old)
                         .arg(j.UebergabeNr));
            throw damaged;
        }
    }
    TraceMsg(tkWarning, 0,
             u"TFiBuSchnittstelle.Recover(): Übergabe %1 war nicht abgeschlossen, Dateien werden "
             u"zurückgesetzt"_s.arg(j.UebergabeNr));
    QStringList failures;
    for (int i = 0; i < SchnittstellenAnzahl; ++i) {
        const int fd = files.fds[size_t(i)];
        if (fd < 0)
            continue;
        const QString &name = files.names[size_t(i)];
        const qint64 old = j.Groesse[size_t(i)];
        if (old < 0) {
            if (!removeIfSame(name, fd))
                failures.append(name + u": "_s + errnoText(errno));
        } else if (fileSize(fd) > old && (::ftruncate(fd, old) != 0 || syncFd(fd) != 0)) {
            failures.append(name + u": "_s + errnoText(errno));
        }
    }
    syncDirectory(d->dir);
    if (!failures.isEmpty())
        throw Private::cutBackError(failures);
    d->removeJournal();
    return TWiederherstellung::Zurueckgesetzt;
}

void TFiBuSchnittstelle::Oeffnen(int uebergabeNr)
{
    if (d->lockFd < 0)
        throw EInvalidOperation(u"TFiBuSchnittstelle.Oeffnen: keine Sperre"_s);
    if (d->open)
        throw EInvalidOperation(u"TFiBuSchnittstelle.Oeffnen: schon geöffnet"_s);
    d->journal = TJournal();
    d->journal.UebergabeNr = uebergabeNr;
    // The existing files are opened (and checked) before anything is written; their sizes
    // come from the descriptors the run appends through.
    try {
        for (int i = 0; i < SchnittstellenAnzahl; ++i) {
            const QString name = SchnittstellenDatei(d->dir, TSchnittstelle(i));
            d->names[size_t(i)] = name;
            const int fd = openRegular(name, O_WRONLY | O_APPEND);
            if (fd < 0) {
                if (errno != ENOENT) {
                    throw EInOutError(
                        u"Die Schnittstellendatei [%1] kann nicht geöffnet werden: %2"_s.arg(
                            name, errnoText(errno)));
                }
                continue;
            }
            d->fds[size_t(i)] = fd;
            d->journal.Groesse[size_t(i)] = fileSize(fd);
        }
        // The journal goes first: from here on a dying process leaves a trace of what to undo.
        d->writeJournal();
    } catch (...) {
        d->closeFiles();
        throw;
    }
    d->open = true;
    for (int i = 0; i < SchnittstellenAnzahl; ++i) {
        if (d->fds[size_t(i)] >= 0)
            continue;
        // Postings carry names and bank data: the client's group may read them, nobody else.
        const QString &name = d->names[size_t(i)];
        const int fd =
            ::open(encoded(name).constData(),
                   O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
        if (fd < 0 || ::fchmod(fd, 0660) != 0) {
            const int error = errno;
            if (fd >= 0)
                d->fds[size_t(i)] = fd; // ours: the rollback removes it
            Rollback();
            throw EInOutError(u"Die Schnittstellendatei [%1] kann nicht geöffnet werden: %2"_s.arg(
                name, errnoText(error)));
        }
        d->fds[size_t(i)] = fd;
    }
}

void TFiBuSchnittstelle::Anhaengen(TSchnittstelle datei, const QByteArray &satz)
{
    QByteArray &buffer = d->buffers[datei];
    buffer.reserve(kBlockSize + 2048);
    buffer += satz;
    buffer += "\r\n";
    if (buffer.size() >= kBlockSize)
        d->writeBuffer(datei);
}

void TFiBuSchnittstelle::Flush()
{
    for (int i = 0; i < SchnittstellenAnzahl; ++i)
        d->writeBuffer(i);
    for (int i = 0; i < SchnittstellenAnzahl; ++i) {
        if (syncFd(d->fds[size_t(i)]) != 0) {
            throw EInOutError(
                u"Die Schnittstellendatei [%1] konnte nicht gesichert werden: %2"_s.arg(
                    d->names[size_t(i)], errnoText(errno)));
        }
    }
}

int TFiBuSchnittstelle::HoechsteUebergabeNr() const
{
    return d->readNummer();
}

void TFiBuSchnittstelle::Commit()
{
    d->closeFiles();
    const bool wasOpen = d->open;
    d->open = false;
    if (wasOpen) {
        try {
            d->raiseNummer(d->journal.UebergabeNr);
        } catch (const Exception &e) {
            // The run is complete; the journal stays, and the next run (or the next start)
            // keeps the number through Recover before it gives a new one.
            TraceMsg(tkError, 0, u"TFiBuSchnittstelle.Commit(): "_s + e.Message());
            return;
        }
    }
    d->removeJournal();
}

void TFiBuSchnittstelle::Rollback()
{
    if (!d->open) {
        d->closeFiles();
        return;
    }
    d->open = false;
    for (QByteArray &b : d->buffers)
        b.clear();
    d->cutBackOpenFiles();
    d->removeJournal();
}

void TFiBuSchnittstelle::Offenlassen()
{
    d->closeFiles();
    d->open = false;
}

bool TFiBuSchnittstelle::Geoeffnet() const
{
    return d->open;
}

qint64 TFiBuSchnittstelle::AlteGroesse(TSchnittstelle datei) const
{
    return std::max<qint64>(d->journal.Groesse[datei], 0);
}

bool TFiBuSchnittstelle::WarVorhanden(TSchnittstelle datei) const
{
    return d->journal.Groesse[datei] >= 0;
}
