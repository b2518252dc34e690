/*
 * Takes over the user, client and access level that another program of the suite hands on, and
 * answers which program is running. InitKardoCFG() is the entry: it clears the record, has
 * ReadCfgFile() fill it when an argument names a file, and turns either that record or the
 * positional parameters into the current client and rights. The record and an optional program
 * name override share one run-state object. The rights can depend on the program name, so an
 * override by SetProgramName() has to come before InitKardoCFG().
 */
#include "foundation/uKardoCFG.h"

#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/RunState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A hand-over file holds three short lines; anything larger is not one.
constexpr qint64 kMaxCfgSize = 64 * 1024;

struct THandOverState
{
    TKardoCFGData cfg;
    QString programName;
    // Kept apart from programName so that an override with an empty name still counts; IsProgram()
    // then matches nothing.
    bool programNameSet = false;
};

THandOverState &handOverState()
{
    return RunState<THandOverState>();
}

const TMORVEKBerechtigungen kChefRights = {berStart, berEdit, berChef};
const TMORVEKBerechtigungen kEditRights = {berStart, berEdit};

// The cash book and the invoice book get the boss's rights with any access level.
TMORVEKBerechtigungen programRights()
{
    return IsProgram({u"PELTRIX"_s, u"LUMERANT"_s}) ? kChefRights : kEditRights;
}

QString cfgPath(const QString &fileName)
{
    // Either kind of slash marks a path of its own, so "..\x.cfg" goes through LocalPath() as it
    // stands and is not joined to the server directory.
    const QString name = fileName.trimmed();
    if (name.contains(u'/') || name.contains(u'\\'))
        return LocalPath(name);
    const QString dir = LocalPath(ServerDirectory());
    return dir.isEmpty() ? QDir::current().filePath(name) : QDir(dir).filePath(name);
}

// The value of key (case-insensitive, first line counts); empty when missing.
QString valueOf(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        // The key is the text before the first '=' and is not trimmed: "p010=a=b" yields "a=b",
        // while "p010 =a" does not match "p010".
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// Unsafe refuses a file for what it is, who owns it or who may write it; Failed stands for a
// system error or too large a file. ReadCfgFile() traces the first and shows a message for the
// second.
enum class TOpenResult { Ok, Unsafe, Failed };

// Opens without following links and checks the file before a byte is read.
TOpenResult openSafely(const QString &path, QByteArray &content, QString &why)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    // lstat() looks at the link itself, which gives a link its own reason text. If lstat() fails,
    // the open() below reports the error.
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        why = u"ist ein symbolischer Verweis"_s;
        return TOpenResult::Unsafe;
    }
    // O_NOFOLLOW covers a link put in place after the lstat(). O_NONBLOCK keeps open() from
    // waiting for a writer on a FIFO, which the S_ISREG test then refuses.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = SysErrorText();
        return TOpenResult::Failed;
    }
    TOpenResult result = TOpenResult::Ok;
    // fstat() asks about the open descriptor, so the checks describe the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        why = SysErrorText();
        result = TOpenResult::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        why = u"ist keine gewöhnliche Datei"_s;
        result = TOpenResult::Unsafe;
    } else if (st.st_uid != ::geteuid()) {
        why = u"gehört nicht dem angemeldeten Benutzer"_s;
        result = TOpenResult::Unsafe;
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        // Modes 0600 and 0644 get past this test, 0664 and 0646 do not.
        why = u"darf auch von anderen Benutzern geschrieben werden"_s;
        result = TOpenResult::Unsafe;
    } else if (st.st_size > kMaxCfgSize) {
        why = u"ist zu groß für eine Übergabedatei"_s;
        result = TOpenResult::Failed;
    } else {
        QFile f;
        // DontCloseHandle leaves the descriptor to the ::close() below, so it is closed exactly
        // once whichever branch was taken.
        if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            why = f.errorString();
            result = TOpenResult::Failed;
        } else {
            // One byte more than allowed is requested to notice a file that has grown since
            // fstat(): 65536 bytes are accepted, 65537 are not.
            content = f.read(kMaxCfgSize + 1);
            if (content.size() > kMaxCfgSize) {
                why = u"ist zu groß für eine Übergabedatei"_s;
                result = TOpenResult::Failed;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

const TKardoCFGData &TKardoCFG()
{
    return handOverState().cfg;
}

bool ReadCfgFile(const QString &FileName)
{
    const QString path = cfgPath(FileName);
    QByteArray content;
    QString why;
    // Both failing results return before the record is touched.
    switch (openSafely(path, content, why)) {
    case TOpenResult::Unsafe:
        TraceMsg(tkWarning, 0,
                 u"uKardoCFG.ReadCfgFile: Übergabedatei ["_s + path + u"] wird nicht verwendet"_s,
                 why);
        return false;
    case TOpenResult::Failed:
        MessageDlg(u"Fehler beim Lesen des CFG-Files: ["_s + path + u']' + u"\r\n\r\n"_s + why,
                   mtError, mbOK);
        return false;
    case TOpenResult::Ok:
        break;
    }
    QStringList lines = Cp1252::toUnicode(content).split(u'\n');
    // Lines may end in CRLF; a CR left in place would become part of the user name.
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    handOverState().cfg.Username = valueOf(lines, u"p010"_s);
    handOverState().cfg.MandantenNr = static_cast<int>(ParseIntOrZero(valueOf(lines, u"p001"_s)));
    handOverState().cfg.AccessLevel = static_cast<int>(ParseIntOrZero(valueOf(lines, u"p011"_s)));
    // Missing keys do not make the file invalid: without "p001" the client is 0, and without
    // "p011" the level is 0, which leaves InitKardoCFG() at berStart alone.
    handOverState().cfg.DataValid = true;
    if (!QFile::remove(path))
        TraceMsg(tkWarning, 0,
                 u"uKardoCFG.ReadCfgFile: Übergabedatei ["_s + path + u"] nicht gelöscht"_s);
    return true;
}

void InitKardoCFG(const QStringList &arguments)
{
    // Cleared first, so that DataValid below can only come from a file read in this call.
    handOverState().cfg = TKardoCFGData();
    for (const QString &arg : arguments) {
        if (arg.toUpper().contains(u".CFG"_s)) {
            ReadCfgFile(arg);
            break;
        }
    }
    // These defaults stay in force when neither a file nor a usable parameter follows.
    SetCurrentMandant(0);
    SetCurrentRights({berStart});
    if (handOverState().cfg.DataValid) {
        SetCurrentMandant(handOverState().cfg.MandantenNr);
        if (handOverState().cfg.AccessLevel != 0)
            SetCurrentRights(programRights());
        return;
    }
    // [six-digit number] client-number rights-digit
    auto param = [&](int n) { return arguments.value(n - 1); };
    auto number = [](const QString &s) { return ParseIntOrZero(s); };
    // Positions count from 1, and a missing argument reads as empty text. "123456 12 1" moves pos
    // to 2 and gives client 12 with programRights(); "12 2" leaves pos at 1 and gives client 12
    // with kChefRights.
    int pos = 1;
    if (param(1).size() == 6 && number(param(1)) != 0)
        pos = 2;
    const QString client = param(pos);
    if (client.size() <= 4 && number(client) != 0)
        SetCurrentMandant(static_cast<int>(number(client)));
    const QString level = param(pos + 1);
    if (level.size() == 1) {
        if (number(level) == 1)
            SetCurrentRights(programRights());
        else if (number(level) == 2)
            SetCurrentRights(kChefRights);
    }
}

void ResetKardoCFG()
{
    handOverState().cfg = TKardoCFGData();
}

QString ProgramName()
{
    if (handOverState().programNameSet)
        return handOverState().programName;
    // The executable's path needs the application object; without one the name is empty and
    // IsProgram() answers false.
    if (!QCoreApplication::instance())
        return QString();
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper();
}

void SetProgramName(const QString &name)
{
    // "bin/lumerant.exe" becomes "LUMERANT". No extension other than .EXE is removed here.
    QString n = QFileInfo(name).fileName().toUpper();
    if (n.endsWith(u".EXE"_s))
        n.chop(4);
    handOverState().programName = n;
    handOverState().programNameSet = true;
}

void ResetProgramName()
{
    handOverState().programName.clear();
    handOverState().programNameSet = false;
}

bool IsProgram(const QStringList &names)
{
    const QString name = ProgramName();
    if (name.isEmpty())
        return false;
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
