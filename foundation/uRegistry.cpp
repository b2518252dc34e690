/*
 * Keeps a program's settings in one machine-wide ini file and, in per-user mode, a second file for
 * the user's own keys. State shared by the functions here names the files and says whether they
 * may be written. The first call that needs it runs InitRegistry through Ensure, which picks the
 * machine file; OpenIniFiles then opens the files late, and IniFileForKey sends a key to its file
 * and section. Reads can write a missing default back, while writes are dropped when the state is
 * read-only, except in the checked setters, which throw. Printer choice, user names, the setup
 * utility and the look-up of office programs build on the same state or stand beside it.
 */
#include "foundation/uRegistry.h"

#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/IniFile.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/Secrets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

constexpr int kTraceError = 1;
constexpr int kTraceSettings = 14;
constexpr int kTraceWarning = 17;

// Stands in traces for the value of a key that IsSecretName accepts, so the value itself does not
// reach the trace.
const QString kMasked = u'[' + SecretMask.toString() + u']';

struct State
{
    bool initialised = false;
    TRegistrySetup setup; // resolved: no empty member but UserName
    QString iniFileName;
    // One flag for both files: CheckIniFile sets it from the machine file, CreateIniFile when a
    // file cannot be made. The plain setters then write to neither file.
    bool readOnly = false;
    // The machine file was not there at the last check. It lets a read without write-back return
    // its default without creating the file, and it allows CreateIniFile to make one.
    bool missing = false;
    bool perUser = false;
    QString subFolder; // with a trailing "/"
    std::unique_ptr<TIniFile> machine;
    std::unique_ptr<TIniFile> user; // null when the per-user mode is off

    // The user file is closed before the machine file, the same order as in CloseIniFiles; the
    // assignment alone would replace machine first, as it is declared first.
    void Reset()
    {
        user.reset();
        machine.reset();
        *this = State();
    }
};

State &S()
{
    return RunState<State>();
}

// Drops the open files but keeps their names and flags, so the next OpenIniFiles opens them again
// by the current state. A Target obtained earlier must not be used after this, since its file
// pointer is gone.
void CloseIniFiles()
{
    S().user.reset();
    S().machine.reset();
}

// A file of that name in the folder, whatever the case of its letters; else the name as given.
QString FindCaseInsensitive(const QString &folder, const QStringList &components)
{
    // Goes down one component at a time, and an exact name wins over one that differs in case.
    // With {"Zintrap", "Zintrap.EXE"} below /opt and /opt/ZINTRAP/zintrap.exe on disk, the first
    // step gives /opt/ZINTRAP and the second the full path. A component that is not found is
    // appended as given, so the result need not exist.
    QString path = folder;
    for (const QString &component : components) {
        QString next = path + u'/' + component;
        if (!QFileInfo::exists(next)) {
            const QStringList entries =
                QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            for (const QString &entry : entries)
                if (entry.compare(component, Qt::CaseInsensitive) == 0) {
                    next = path + u'/' + entry;
                    break;
                }
        }
        path = next;
    }
    return path;
}

QString LogonName()
{
    // The effective user counts, not the one who started the process. The entry lies in storage
    // that a later getpwuid call may overwrite, so the name is converted at once.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    return name;
}

// Chooses between the program folder and the configuration folder. The returned file may not exist
// yet; CreateIniFile makes it on first opening.
QString DefaultMachineFile(const TRegistrySetup &setup)
{
    const QString name = setup.ProgramName + QStringLiteral(".INI");
    // an installed file next to the program counts even when we may not change it
    const QString beside = FindCaseInsensitive(setup.ProgramDir, {name});
    if (QFileInfo::exists(beside))
        return beside;
    if (QFileInfo(setup.ProgramDir).isWritable())
        return beside;
    QDir().mkpath(setup.ConfigDir);
    return FindCaseInsensitive(setup.ConfigDir, {name});
}

// Sets the registry up with the default setup when nobody called InitRegistry before. Functions
// that need the resolved setup or the file name call it first.
void Ensure()
{
    if (!S().initialised)
        InitRegistry();
}

std::unique_ptr<TIniFile> CreateIniFile(const QString &name)
{
    State &s = S();
    // Only a file known to be missing is created. NewOnly makes the open fail when the file
    // already exists, so a file written by another program in between is never truncated.
    if (s.missing && !s.readOnly && !QFileInfo::exists(name)) {
        QFile f(name);
        // another program starting at the same moment may have made it first
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || QFileInfo::exists(name)) {
            f.close();
            // the file exists from now on: reads without write-back may find values in it
            if (name == s.iniFileName)
                s.missing = false;
        } else {
            // From here on the setters give up quietly instead of failing on each call, and reads
            // no longer try to write defaults back.
            s.readOnly = true;
            Platform::Trace(kTraceWarning,
                            QStringLiteral("Ini-File \"%1\" cannot be created").arg(name),
                            f.errorString());
        }
    }
    // An object is returned even when the file could not be created, so callers of OpenIniFiles
    // can use the machine file without a null check.
    auto file = std::make_unique<TIniFile>(name);
    file->SetSecretKeyTest(IsSecretName);
    for (const QString &where : file->Damaged())
        Platform::Trace(kTraceWarning, QStringLiteral("Ini-File \"%1\", %2").arg(name, where));
    return file;
}

// Opens only what is not open yet, so it is cheap to call before each access. It can change
// readOnly, so a caller that tested the flag before must test it again.
void OpenIniFiles()
{
    Ensure();
    State &s = S();
    if (!s.machine)
        s.machine = CreateIniFile(s.iniFileName);
    if (s.perUser && !s.user)
        s.user = CreateIniFile(UserIniFileName());
}

// Where a key lives. The file pointer is borrowed from State and holds only until the files are
// closed.
struct Target
{
    TIniFile *file;
    QString section;
};

// Keys that begin with two underscores belong to the user: their section gets the user name in
// front, and they go to the user file if one is open. For user anna, section Form and key __Width
// the section is "anna: Form"; key Width stays in Form of the machine file. The prefix is used in
// the user file too.
Target IniFileForKey(const QString &Section, const QString &Key)
{
    State &s = S();
    if (Key.size() >= 2 && Key.startsWith(QStringLiteral("__")))
        return {s.user ? s.user.get() : s.machine.get(),
                WindowsUserName() + QStringLiteral(": ") + Section};
    return {s.machine.get(), Section};
}

// A default written back goes in only where the key is still missing: another program may
// have written it since it was read.
bool Write(const Target &t, const QString &routine, const QString &key, const QByteArray &value,
           bool onlyWhenMissing = false)
{
    if (onlyWhenMissing ? t.file->AddString(t.section, key, value)
                        : t.file->WriteString(t.section, key, value))
        return true;
    Platform::Trace(
        kTraceError,
        QStringLiteral("uRegistry.%1([%2], [%3]): writing failed").arg(routine, t.section, key),
        t.file->ErrorString());
    return false;
}

// Gives the machine file when per-user mode is off. The section functions use it with the section
// name as given, without the user prefix of IniFileForKey.
TIniFile &UserFile()
{
    OpenIniFiles();
    State &s = S();
    return s.user ? *s.user : *s.machine;
}

QString ShownText(const QString &key, const QByteArray &value)
{
    return IsSecretName(key) ? kMasked : u'[' + Cp1252::toUnicode(value) + u']';
}

QString ShownNumber(const QString &key, int value)
{
    return IsSecretName(key) ? kMasked : QString::number(value);
}

void TraceSettings(const QString &routine, const QString &section, const QString &key,
                   const QString &shown)
{
    Platform::Trace(
        kTraceSettings,
        QStringLiteral("uRegistry.%1([%2], [%3])=%4").arg(routine, section, key, shown));
}

// Borrowed, not owned, and kept outside State, so ResetRegistry leaves it as it is.
IPrinterSelection *g_printers = nullptr;

// A printer that cannot be chosen is traced, not thrown: the caller's work goes on without it.
template <typename Work>
void TracePrinterFailure(const QString &routine, IPrinterSelection &printer, Work &&work)
{
    // Exception is caught on its own because its location goes into the trace as well. Anything
    // that is neither it nor a std::exception passes on to the caller.
    try {
        work();
    } catch (const Exception &e) {
        Platform::Trace(kTraceError,
                        routine +
                            QStringLiteral("(%1): %2").arg(printer.PrinterIndex()).arg(e.Message()),
                        e.Location());
    } catch (const std::exception &e) {
        Platform::Trace(
            kTraceError,
            routine + QStringLiteral("(%1): %2").arg(printer.PrinterIndex()).arg(ExceptionText(e)));
    }
}

} // namespace

// Starts from an empty state, so per-user mode is off afterwards. The fallbacks ask
// QCoreApplication, so the application object should exist before the first use unless the setup
// names program and folder itself. UserName stays empty on purpose: WindowsUserName then asks for
// the logon name on each call.
void InitRegistry(const TRegistrySetup &setup)
{
    ResetRegistry();
    State &s = S();
    TRegistrySetup r = setup;
    // completeBaseName cuts only the last suffix: plan.v2.exe gives plan.v2.
    if (r.ProgramName.isEmpty())
        r.ProgramName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (r.ProgramName.isEmpty())
        r.ProgramName = QCoreApplication::applicationName();
    if (r.ProgramDir.isEmpty())
        r.ProgramDir = QCoreApplication::applicationDirPath();
    if (r.ConfigDir.isEmpty())
        r.ConfigDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (r.AppDataDir.isEmpty())
        r.AppDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    s.setup = r;
    // Must be set before SetIniFileName, which calls Ensure; otherwise Ensure would call
    // InitRegistry again without end.
    s.initialised = true;
    SetIniFileName(DefaultMachineFile(r));
}

// Forgets the setup, the file name and per-user mode too. The next call that runs Ensure starts
// again with the default setup.
void ResetRegistry()
{
    CloseIniFiles();
    S() = State();
}

QByteArray GetHKLocal(const QString &Section, const QString &Key, const QByteArray &Default,
                      bool NoWriteBack)
{
    Ensure();
    // Has to come before OpenIniFiles, which would create the missing file just for a read.
    if (NoWriteBack && S().missing)
        return Default;
    OpenIniFiles();
    const Target t = IniFileForKey(Section, Key);
    // An absent key yields the default, which is also stored unless the caller or the read-only
    // state forbids it. If storing fails, that is only traced and the default still returned.
    QByteArray result = Default;
    if (t.file->ValueExists(t.section, Key))
        result = t.file->ReadString(t.section, Key, Default);
    else if (!S().readOnly && !NoWriteBack)
        Write(t, QStringLiteral("GetHKLocal"), Key, Default, true);
    TraceSettings(QStringLiteral("GetHKLocal"), t.section, Key, ShownText(Key, result));
    return result;
}

int GetHKLocalInteger(const QString &Section, const QString &Key, int Default, bool NoWriteBack)
{
    Ensure();
    if (NoWriteBack && S().missing)
        return Default;
    OpenIniFiles();
    const Target t = IniFileForKey(Section, Key);
    int result = Default;
    if (t.file->ValueExists(t.section, Key))
        result = t.file->ReadInteger(t.section, Key, Default);
    else if (!S().readOnly && !NoWriteBack)
        Write(t, QStringLiteral("GetHKLocalInteger"), Key, QByteArray::number(Default), true);
    TraceSettings(QStringLiteral("GetHKLocalInteger"), t.section, Key, ShownNumber(Key, result));
    return result;
}

// Stored as an integer: true is written back as 1, false as 0, and on reading any value other than
// 0 counts as true, so 2 is true as well.
bool GetHKLocalBool(const QString &Section, const QString &Key, bool Default, bool NoWriteBack)
{
    return GetHKLocalInteger(Section, Key, Default ? 1 : 0, NoWriteBack) != 0;
}

void SetHKLocal(const QString &Section, const QString &Key, const QByteArray &Value)
{
    Ensure();
    if (S().readOnly)
        return;
    OpenIniFiles();
    // Asked again because OpenIniFiles may just have failed to create the file and set the flag.
    if (S().readOnly)
        return;
    const Target t = IniFileForKey(Section, Key);
    Write(t, QStringLiteral("SetHKLocal"), Key, Value);
    TraceSettings(QStringLiteral("SetHKLocal"), t.section, Key, ShownText(Key, Value));
}

void SetHKLocalInteger(const QString &Section, const QString &Key, int Value)
{
    Ensure();
    if (S().readOnly)
        return;
    OpenIniFiles();
    if (S().readOnly)
        return;
    const Target t = IniFileForKey(Section, Key);
    Write(t, QStringLiteral("SetHKLocalInteger"), Key, QByteArray::number(Value));
    TraceSettings(QStringLiteral("SetHKLocalInteger"), t.section, Key, ShownNumber(Key, Value));
}

// For settings whose loss the user must hear of: read-only state and a failed write end in an
// Exception with a German text, where SetHKLocal returns silently or only traces. The file is
// opened first because the message needs the name of the target file.
void SetHKLocalChecked(const QString &Section, const QString &Key, const QByteArray &Value)
{
    OpenIniFiles();
    const Target t = IniFileForKey(Section, Key);
    const QString failed =
        QStringLiteral("Die Einstellung \"%1\" konnte nicht gespeichert werden.").arg(Key);
    if (S().readOnly)
        throw Exception(
            failed +
            QStringLiteral("\n\nDie Datei \"%1\" ist schreibgeschützt.").arg(t.file->FileName()));
    if (!Write(t, QStringLiteral("SetHKLocal"), Key, Value))
        throw Exception(failed + QStringLiteral("\n\n") + t.file->ErrorString());
    TraceSettings(QStringLiteral("SetHKLocal"), t.section, Key, ShownText(Key, Value));
}

void SetHKLocalTextChecked(const QString &Section, const QString &Key, const QString &Value)
{
    SetHKLocalChecked(Section, Key, Cp1252::fromUnicode(Value));
}

// The default takes the way through code page 1252 and back as well, so the caller gets it in the
// form in which it would be stored.
QString GetHKLocalText(const QString &Section, const QString &Key, const QString &Default,
                       bool NoWriteBack)
{
    return Cp1252::toUnicode(GetHKLocal(Section, Key, Cp1252::fromUnicode(Default), NoWriteBack));
}

void SetHKLocalText(const QString &Section, const QString &Key, const QString &Value)
{
    SetHKLocal(Section, Key, Cp1252::fromUnicode(Value));
}

// Finds the key by the same rule as the setters, so a key with two leading underscores is removed
// from the current user's section only. A failure is traced and not reported to the caller.
void DeleteHKLocal(const QString &Section, const QString &Key)
{
    OpenIniFiles();
    if (S().readOnly)
        return;
    const Target t = IniFileForKey(Section, Key);
    if (!t.file->DeleteKey(t.section, Key))
        Platform::Trace(kTraceError,
                        QStringLiteral("uRegistry.DeleteHKLocal([%1], [%2]): writing failed")
                            .arg(t.section, Key),
                        t.file->ErrorString());
}

QList<QPair<QString, QByteArray>> GetHKUserSection(const QString &Section)
{
    return UserFile().ReadSectionValues(Section);
}

void SetHKUserSection(const QString &Section, const QList<QPair<QString, QByteArray>> &Values)
{
    Ensure();
    if (S().readOnly)
        return;
    TIniFile &file = UserFile();
    if (S().readOnly)
        return;
    // one rewrite: a refused write leaves the section as it was, never only some of its keys
    if (!file.WriteSection(Section, Values))
        Platform::Trace(
            kTraceError,
            QStringLiteral("uRegistry.SetHKUserSection([%1]): writing failed").arg(Section),
            file.ErrorString());
}

// Change is not passed on when the state is read-only, so a caller must not rely on it having run.
void UpdateHKUserSection(const QString &Section, const THKSectionChange &Change)
{
    Ensure();
    if (S().readOnly)
        return;
    TIniFile &file = UserFile();
    if (S().readOnly)
        return;
    if (!file.UpdateSection(Section, Change))
        Platform::Trace(
            kTraceError,
            QStringLiteral("uRegistry.UpdateHKUserSection([%1]): writing failed").arg(Section),
            file.ErrorString());
}

bool HKLocalSectionExists(const QString &Section)
{
    // Tested before the files are opened, so a blank name neither creates nor opens one.
    if (Section.trimmed().isEmpty())
        return false;
    OpenIniFiles();
    // sections without a user prefix live in the machine file, so look there as well
    State &s = S();
    return s.machine->SectionExists(Section) || (s.user && s.user->SectionExists(Section));
}

void GetHKLocalPrinter(const QString &Section, const QString &Key)
{
    IPrinterSelection &printer = PrinterSelection();
    const QString name = GetHKLocalText(Section, Key + QStringLiteral(".Name"), QString());
    const QStringList installed = printer.Printers();
    qsizetype index = -1;
    for (qsizetype i = 0; i < installed.size() && index < 0; ++i)
        if (installed[i].compare(name, Qt::CaseInsensitive) == 0)
            index = i;
    // No installed printer has the stored name: the current selection stays as it is.
    if (index < 0)
        return;
    TracePrinterFailure(QStringLiteral("GetHKLocalPrinter"), printer, [&] {
        printer.SetPrinterIndex(static_cast<int>(index));
        // The orientation is asked for after the printer was switched, so the default comes from
        // the selection as it is now, not from the previous printer.
        printer.SetOrientation(GetHKLocalInteger(Section, Key + QStringLiteral(".Orientation"),
                                                 printer.Orientation()));
    });
}

void SetHKLocalPrinter(const QString &Section, const QString &Key)
{
    IPrinterSelection &printer = PrinterSelection();
    TracePrinterFailure(QStringLiteral("SetHKLocalPrinter"), printer, [&] {
        const int index = printer.PrinterIndex();
        const QStringList installed = printer.Printers();
        // With no valid printer selected nothing is stored, and an earlier stored choice remains.
        if (index < 0 || index >= installed.size())
            return;
        SetHKLocalText(Section, Key + QStringLiteral(".Name"), installed[index]);
        SetHKLocalInteger(Section, Key + QStringLiteral(".Orientation"), printer.Orientation());
    });
}

void SetIniFileName(const QString &Name)
{
    Ensure();
    S().iniFileName = Name;
    // The flags must describe the new name before anything is opened again, since CreateIniFile
    // decides by them. Closing afterwards makes the next access use the new file.
    CheckIniFile();
    CloseIniFiles();
    Platform::Trace(kTraceSettings,
                    QStringLiteral("SetIniFileName('") + Name + QStringLiteral("')"));
}

void SetUserIniMode(bool PerUser, const QString &SubFolder)
{
    Ensure();
    State &s = S();
    // Nothing happens when the mode does not change, so another SubFolder takes effect only after
    // the mode was switched off and on again.
    if (PerUser == s.perUser)
        return;
    CloseIniFiles();
    if (PerUser) {
        QString folder = SubFolder;
        // Both kinds of separators are accepted, and the end is brought to exactly one slash:
        // "Plan\Data\" becomes "Plan/Data/".
        folder.replace(u'\\', u'/');
        while (folder.endsWith(u'/'))
            folder.chop(1);
        s.subFolder = folder + u'/';
        QDir().mkpath(s.setup.AppDataDir + u'/' + folder);
    }
    s.perUser = PerUser;
}

bool CheckIniFile()
{
    State &s = S();
    const QString &name = s.iniFileName;
    if (QFileInfo::exists(name)) {
        // TryWrite tests the folder rather than the file, so a writable file in a folder that
        // takes no new files also counts as read-only.
        s.readOnly = TIniFile::IsReadOnlyFile(name) || !TryWrite(name);
        s.missing = false;
        if (s.readOnly)
            Platform::Trace(kTraceWarning, QStringLiteral("Ini-File \"%1\" read only").arg(name));
    } else {
        Platform::Trace(kTraceWarning, QStringLiteral("Ini-File \"%1\" not found").arg(name));
        // A missing file is not read-only: CreateIniFile may still make it, and sets the flag
        // itself if that fails. The function therefore returns false here.
        s.readOnly = false;
        s.missing = true;
    }
    return s.readOnly;
}

bool TryWrite(const QString &FileName)
{
    const QString test = QFileInfo(FileName).absolutePath() + QStringLiteral("/temp.txt");
    // Remembered before the open, which creates the file, so that only a test file made here is
    // removed again.
    const bool existed = QFileInfo::exists(test);
    QFile f(test);
    // appending leaves a test file that someone else keeps there untouched
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Platform::Trace(kTraceWarning,
                        QStringLiteral("TryWrite(") + test + QStringLiteral("): writing failed"));
        return false;
    }
    f.close();
    if (!existed)
        f.remove();
    Platform::Trace(kTraceWarning,
                    QStringLiteral("TryWrite(") + test + QStringLiteral("): writing OK"));
    return true;
}

QString IniFileName()
{
    Ensure();
    return S().iniFileName;
}

QString UserIniFileName()
{
    Ensure();
    State &s = S();
    if (!s.perUser)
        return s.iniFileName;
    // The user file has the machine file's name in another folder: AppDataDir /data, subfolder
    // Plan/ and /opt/app/APP.INI give /data/Plan/APP.INI.
    return s.setup.AppDataDir + u'/' + s.subFolder + QFileInfo(s.iniFileName).fileName();
}

bool IsIniReadOnly()
{
    Ensure();
    return S().readOnly;
}

// Does not call Ensure: before the first set-up it simply answers false.
bool IsUserIniMode()
{
    return S().perUser;
}

// The name becomes part of the section names for user keys, so a different UserName in the setup
// leads to different sections. It is cut to 64 characters like the logon name.
QString WindowsUserName()
{
    Ensure();
    const QString name = S().setup.UserName;
    return name.isEmpty() ? LogonUserName() : name.left(64);
}

QString LogonUserName()
{
    const QString name = LogonName().left(64);
    return name.isEmpty() ? QStringLiteral("UNKNOWN_USER") : name;
}

// Looks for the program in a sibling folder of the program folder first, then in the program
// folder itself. True means that it started; how it ended is not examined, even with Wait.
bool StartSetupUtility(bool Wait)
{
    Ensure();
    const QString programDir = QDir(S().setup.ProgramDir).absolutePath();
    QDir parent(programDir);
    parent.cdUp();
    QString program = FindCaseInsensitive(
        parent.absolutePath(), {QStringLiteral("Zintrap"), QStringLiteral("Zintrap.EXE")});
    if (!QFileInfo(program).isFile())
        program = FindCaseInsensitive(programDir, {QStringLiteral("Zintrap.EXE")});

    QProcess process;
    process.setProgram(program);
    process.setArguments({IniFileName()});
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child before the new program is loaded, so only async-signal-safe calls such as
    // setpgid belong here. In its own process group the child does not get a Ctrl+C meant for this
    // program's group.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    bool started;
    if (Wait) {
        process.start();
        started = process.waitForStarted();
        // Waits in steps of 100 ms and handles events in between, so windows keep repainting.
        // Event handlers can therefore run, and change registry state, before this function
        // returns.
        if (started)
            while (process.state() != QProcess::NotRunning && !process.waitForFinished(100))
                QCoreApplication::processEvents();
    } else {
        started = process.startDetached();
    }
    if (started)
        return true;

    const QFileInfo fi(program);
    // The code is derived from the file itself, in this order: not there, not executable, and
    // otherwise a format that cannot be run.
    const int code = !fi.exists() ? ENOENT : !fi.isExecutable() ? EACCES : ENOEXEC;
    MessageDlg(QStringLiteral("Fehler beim Start des Setup-Utilities '") + program +
                   QStringLiteral("'. Fehler ") + QString::number(code) + QStringLiteral(": ") +
                   qt_error_string(code).left(512),
               mtError, mbOK);
    return false;
}

// Answers for two class names only, ignoring case; other names give false. The second counts as
// registered when one of three executables is found in the search path.
bool IsClassRegistered(const QString &Name)
{
    // our own workbook writer stands in for the spreadsheet program
    if (Name.compare(QStringLiteral("Excel.Application"), Qt::CaseInsensitive) == 0)
        return true;
    if (Name.compare(QStringLiteral("OpenOffice.org.Xls"), Qt::CaseInsensitive) == 0) {
        for (const char *exe : {"soffice", "libreoffice", "localc"})
            if (!QStandardPaths::findExecutable(QString::fromLatin1(exe)).isEmpty())
                return true;
    }
    return false;
}

bool IsExcelInstalled()
{
    return IsClassRegistered(QStringLiteral("Excel.Application"));
}

bool IsOpenOfficeInstalled()
{
    return IsClassRegistered(QStringLiteral("OpenOffice.org.Xls"));
}

// The caller keeps ownership, and the object must live as long as it is set. nullptr goes back to
// the built-in selection.
void SetPrinterSelection(IPrinterSelection *selection)
{
    g_printers = selection;
}

IPrinterSelection &PrinterSelection()
{
    // One object for the whole run, so a printer chosen through the built-in selection is still
    // chosen at the next call.
    static TPrinterChoice builtin;
    return g_printers ? *g_printers : builtin;
}
