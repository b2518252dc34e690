#include "invoicebook/uFiBuSchnittstelle.h"

#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/RunState.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kBlockSize = 256 * 1024;
constexpr const char *kNames[SchnittstellenAnzahl] = {"XXSEQINP", "XXSEQISA", "XXSEQIKO"};

struct TSchnittstellenState
{
    TFiBuSchnittstelle::TWriteHook writeHook; // tests only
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

void syncDirectory(const QString &dir)
{
    const int fd = ::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

struct TJournal
{
    int UebergabeNr = 0;
    // -1: the file did not exist
    std::array<qint64, SchnittstellenAnzahl> Groesse{-1, -1, -1};
};

QByteArray journalText(const TJournal &j)
{
    QByteArray text = "UebergabeNr=" + QByteArray::number(j.UebergabeNr) + "\r\n";
    for (int i = 0; i < SchnittstellenAnzahl; ++i)
        text += QByteArray(kNames[i]) + '=' + QByteArray::number(j.Groesse[size_t(i)]) + "\r\n";
    return text;
}

bool parseJournal(const QByteArray &text, TJournal &j)
{
    bool haveNumber = false;
    std::array<bool, SchnittstellenAnzahl> have{};
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return false;
        const QByteArray key = line.left(eq);
        bool ok = false;
        const qint64 value = line.mid(eq + 1).toLongLong(&ok);
        if (!ok)
            return false;
        if (key == "UebergabeNr") {
            j.UebergabeNr = int(value);
            haveNumber = true;
            continue;
        }
        for (int i = 0; i < SchnittstellenAnzahl; ++i) {
            if (key == kNames[i]) {
                j.Groesse[size_t(i)] = value;
                have[size_t(i)] = true;
            }
        }
    }
    return haveNumber && have[0] && have[1] && have[2];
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

QString SchnittstellenSperrDatei(const QString &verzeichnis)
{
    return QDir(verzeichnis).filePath(u"XXSEQ.LCK"_s);
}

QString SchnittstellenJournal(const QString &verzeichnis)
{
    return QDir(verzeichnis).filePath(u"XXSEQ.JNL"_s);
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

    void writeJournal()
    {
        const QString path = SchnittstellenJournal(dir);
        const QString temp = path + u".tmp"_s;
        const QByteArray text = journalText(journal);
        const int fd =
            ::open(encoded(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        int error = errno;
        if (ok) {
            ok = ::write(fd, text.constData(), size_t(text.size())) == text.size() &&
                 ::fsync(fd) == 0;
            error = errno;
            ::close(fd);
        }
        if (ok) {
            ok = ::rename(encoded(temp).constData(), encoded(path).constData()) == 0;
            error = errno;
        }
        if (!ok) {
            ::unlink(encoded(temp).constData());
            throw EInOutError(
                u"Das Protokoll [%1] der Übergabe konnte nicht geschrieben werden: %2"_s.arg(
                    path, errnoText(error)));
        }
        syncDirectory(dir);
    }

    void removeJournal()
    {
        ::unlink(encoded(SchnittstellenJournal(dir)).constData());
        syncDirectory(dir);
    }

    // Cuts each file back to the journal's size (removes one that did not exist); a file
    // that is already shorter was taken away meanwhile and stays.
    void cutBack(const TJournal &j)
    {
        QStringList failures;
        for (int i = 0; i < SchnittstellenAnzahl; ++i) {
            const QString name = SchnittstellenDatei(dir, TSchnittstelle(i));
            QFileInfo info(name);
            if (!info.exists())
                continue;
            const qint64 old = j.Groesse[size_t(i)];
            if (old < 0) {
                if (::unlink(encoded(name).constData()) != 0)
                    failures.append(name + u": "_s + errnoText(errno));
                continue;
            }
            if (info.size() <= old)
                continue;
            const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::ftruncate(fd, old) != 0 || ::fsync(fd) != 0)
                failures.append(name + u": "_s + errnoText(errno));
            if (fd >= 0)
                ::close(fd);
        }
        syncDirectory(dir);
        if (!failures.isEmpty()) {
            throw EInOutError(u"Die Schnittstellendateien konnten nicht auf ihren alten Stand "
                              u"zurückgesetzt werden:\r\n"_s +
                              failures.join(u"\r\n"_s));
        }
    }
};

TFiBuSchnittstelle::TFiBuSchnittstelle(const QString &verzeichnis) : d(std::make_unique<Private>())
{
    d->dir = verzeichnis;
}

TFiBuSchnittstelle::~TFiBuSchnittstelle()
{
    if (d->open) {
        try {
            Rollback();
        } catch (const Exception &e) {
            TraceMsg(tkError, 0, u"TFiBuSchnittstelle: "_s + e.Message());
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
    const int fd = ::open(encoded(lockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw EInOutError(
            u"Die Sperrdatei [%1] der FiBu-Übergabe kann nicht angelegt werden: %2"_s.arg(
                lockName, errnoText(errno)));
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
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

TWiederherstellung
TFiBuSchnittstelle::Recover(const std::function<bool(int uebergabeNr)> &committed)
{
    const QString path = SchnittstellenJournal(d->dir);
    QFile file(path);
    if (!file.exists())
        return TWiederherstellung::NichtsZuTun;
    if (!file.open(QIODevice::ReadOnly)) {
        throw EInOutError(u"Das Protokoll [%1] einer abgebrochenen Übergabe kann nicht gelesen "
                          u"werden: %2"_s.arg(path, file.errorString()));
    }
    TJournal j;
    if (!parseJournal(file.readAll(), j)) {
        throw EInOutError(
            u"Das Protokoll [%1] einer abgebrochenen Übergabe ist beschädigt. Bitte "
            u"prüfen Sie die Schnittstellendateien und löschen Sie das Protokoll."_s.arg(path));
    }
    file.close();
    if (committed(j.UebergabeNr)) {
        TraceMsg(
            tkWarning, 0,
            u"TFiBuSchnittstelle.Recover(): Übergabe %1 war abgeschlossen, Protokoll entfernt"_s
                .arg(j.UebergabeNr));
        d->removeJournal();
        return TWiederherstellung::Abgeschlossen;
    }
    TraceMsg(tkWarning, 0,
             u"TFiBuSchnittstelle.Recover(): Übergabe %1 war nicht abgeschlossen, Dateien werden "
             u"zurückgesetzt"_s.arg(j.UebergabeNr));
    d->cutBack(j);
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
    for (int i = 0; i < SchnittstellenAnzahl; ++i) {
        const QString name = SchnittstellenDatei(d->dir, TSchnittstelle(i));
        d->names[size_t(i)] = name;
        QFileInfo info(name);
        d->journal.Groesse[size_t(i)] = info.exists() ? info.size() : -1;
    }
    // The journal goes first: from here on a dying process leaves a trace of what to undo.
    d->writeJournal();
    d->open = true;
    for (int i = 0; i < SchnittstellenAnzahl; ++i) {
        const QString &name = d->names[size_t(i)];
        const int fd =
            ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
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
        if (::fsync(d->fds[size_t(i)]) != 0) {
            throw EInOutError(
                u"Die Schnittstellendatei [%1] konnte nicht gesichert werden: %2"_s.arg(
                    d->names[size_t(i)], errnoText(errno)));
        }
    }
}

void TFiBuSchnittstelle::Commit()
{
    d->closeFiles();
    d->open = false;
    d->removeJournal();
}

void TFiBuSchnittstelle::Rollback()
{
    d->closeFiles();
    if (!d->open)
        return;
    d->open = false;
    d->cutBack(d->journal);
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
