/*
 * Takes the program from its arguments to the close of the main window and turns the outcome into
 * an exit code. RunHalvoni sets up number formats and trace, then halvoniRun works through the
 * stages in order, from the services to the event loop. A failed client adjustment, a missing user
 * or a failed connection ends the start with 1. Exceptions that escape a stage are caught in
 * RunHalvoni, so they too become exit codes.
 */
#include "personnelcost/forms/HalvoniStartup.h"

#include "foundation/forms/uSplash.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "personnelcost/forms/uCheckRunning.h"
#include "personnelcost/forms/ufHvUpdateProgress.h"
#include "personnelcost/forms/ufMainHalvoni.h"
#include "personnelcost/report/uHalvoniReportFile.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"
#include "ui/ProgramStart.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

std::function<std::optional<QString>(const QString &)> &halvoniPasswordPrompt()
{
    // Empty until SetHalvoniPasswordPrompt fills it; while it is empty, the password dialog is
    // used.
    static std::function<std::optional<QString>(const QString &)> prompt;
    return prompt;
}

std::optional<QString> halvoniAskPassword(const QString &user)
{
    if (halvoniPasswordPrompt())
        return halvoniPasswordPrompt()(user);
    bool ok = false;
    const QString password = QInputDialog::getText(nullptr, u"Benutzer Anmeldung"_s,
                                                   u"Kennwort für den Benutzer "_s + user + u':',
                                                   QLineEdit::Password, QString(), &ok);
    // Tells a cancelled dialog from an empty password: cancelling skips the password check, an
    // empty entry is still passed to it.
    if (!ok)
        return std::nullopt;
    return password;
}

int halvoniRun(const THalvoniStartEnvironment &env,
               const std::function<void()> &RegisterCarriedClasses)
{
    // the program's services before anything can show a message
    InstallHalvoniServices();

    // 1. every argument, the program first
    const QStringList all = QStringList{env.ProgramFile} + env.Arguments;
    // Number 0 is the program file, so the user name that TakeCommandLineUser reads from
    // Arguments.at(3) appears here as %4.
    for (int n = 0; n < all.size(); ++n)
        TraceMsg(tkSettings, 0, u"%"_s + QString::number(n) + u" ["_s + all.at(n) + u']');

    // 3. one instance per user and display
    if (CheckRunning(HalvoniMainWindowClass(), HalvoniInstanceId, true)) {
        TraceMsg(tkError, 0,
                 u"Eine andere Instanz des Programms läuft bereits. Das Programm wird beendet"_s);
        // the running program has come to the front; this start says why it ends
        MessageDlg(HalvoniAlreadyRunningMessage(), mtInformation, mbOK);
        // Returns before the settings, the splash and the database are touched; 0 because the
        // running instance takes over.
        return 0;
    }

    // the units' start: settings, hand-over, the client unit, the data dictionary
    StartProgramUnits(u"Halvoni"_s, env);
    SetDataDictionaryFile(FindHalvoniDataDictionary(QFileInfo(env.ProgramFile).absolutePath()));
    ReadUseTrelService(HalvoniSettingsSection());
    RegisterReportStreamHints();
    // Calling an empty std::function would throw, and the argument is optional.
    if (RegisterCarriedClasses)
        RegisterCarriedClasses();

    // Held by pointer so that it can be removed before the main window shows; an early return
    // destroys it as well.
    auto splash = std::make_unique<TfSplash>();
    splash->SetTitle(u"Halvonistat"_s);
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash->show();
    splash->SetStatus(u"Programmstart"_s);

    // the set-up dialogs must be able to come to the front
    splash->SetStatus(u"Mandanten anpassen"_s);
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Qt hides a window when its flags change, so it has to be shown again after each change.
    splash->show();
    if (!AdjustToMandant(HalvoniSettingsSection(), HalvoniClientsSection(), HalvoniProgramIndex)) {
        MessageDlg(NoHalvoniClientDataMessage(CurrentDatasourceType()), mtError, mbOK);
        return 1;
    }
    // Comes after the client adjustment because a user set there takes precedence over the one on
    // the command line.
    if (!TakeCommandLineUser(env.Arguments, halvoniAskPassword)) {
        const QString text = u"Es wurde kein User von MORVEK über die Datei KARDO.CFG übergeben!"_s;
        MessageDlg(text, mtError, mbOK);
        TraceMsg(tkError, 0, text);
        return 1;
    }
    splash->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    splash->show();
    splash->SetStatus(u"Fenster erstellen"_s);
    // the title messages and print jobs give the program; not Qt's display name, which the
    // desktop would append to every window title
    Platform::SetApplicationTitle(u"Halvonistat"_s);

    TraceMsg(tkCreate, 0, u"Datenmodul"_s);
    // Declared before the main window, which is given its database, so that it is destroyed after
    // the window.
    TdmHalvoni dataModule;
    if (!dataModule.dbHalvoni.Connected())
        return 1; // the connection has shown its message
    splash->SetStatus(u"Datenzugriff initialisieren..."_s);
    // Set before the main window is built, so that a master-data reader started from then on finds
    // its connection.
    SetMasterDataDatabase(HalvoniSettingsSection(), 3, &dataModule.dbHalvoni);

    TraceMsg(tkCreate, 0, u"Main Form"_s);
    // The callback dereferences the splash, so the window may use it only until splash.reset()
    // below.
    TfMainHalvoni main(dataModule.dbHalvoni, nullptr,
                       [&splash](const QString &text) { splash->SetStatus(text); });
    main.SetCommandLine(all);
    // Uses the same class and id as CheckRunning above, so a second start reaches this window.
    // Declared after the window, it is destroyed first and cannot signal a window that is gone.
    TInstanceListener listener(HalvoniMainWindowClass(), HalvoniInstanceId);
    QObject::connect(&listener, &TInstanceListener::ActivationRequested, &main,
                     &TfMainHalvoni::Recognition);
    // Listening starts only after the signal is connected, so that no activation request is lost.
    listener.Listen();
    splash.reset();
    main.showMaximized();

    TraceMsg(tkOpen, 0, u"Run"_s);
    QEventLoop loop;
    QObject::connect(&main, &TfMainHalvoni::Closed, &loop, &QEventLoop::quit);
    // A window closed while it was being shown emitted Closed before the loop was connected;
    // without this test the loop would wait for a signal that has already passed.
    if (main.isVisible())
        loop.exec();
    return 0;
}

} // namespace

QString HalvoniAlreadyRunningMessage()
{
    return u"Halvonistat läuft bereits und wurde in den Vordergrund geholt.\r\n"
           u"Das Programm kann je Benutzer und Bildschirm nur einmal gestartet werden. Um mit "
           u"einem anderen Mandanten zu arbeiten, beenden Sie zuerst das laufende Programm."_s;
}

void InstallHalvoniServices()
{
    InstallProgramServices(
        {.ProgressWindow = [] { return std::make_unique<TfHvUpdateProgress>(); }});
}

QString HalvoniMainWindowClass()
{
    return u"TfMainHalvoni"_s;
}

QString FindHalvoniDataDictionary(const QString &ProgramFolder)
{
    QDir parent(ProgramFolder);
    parent.cdUp();
    // The parent comes first: for a program in /opt/halvoni/bin, /opt/halvoni/UDD is tried before
    // /opt/halvoni/bin/UDD.
    for (const QString &base : {parent.absolutePath(), QDir(ProgramFolder).absolutePath()}) {
        const QString udd = FindFileCaseInsensitive(base, u"UDD"_s);
        const QString file =
            udd.isEmpty() ? QString() : FindFileCaseInsensitive(udd, u"Halvonidict.UDD"_s);
        // A folder that happens to bear the file's name does not count, and the search goes on
        // with the next base.
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

QString NoHalvoniClientDataMessage(TDatasourceType type)
{
    // the database servers need the database's name; the others a folder
    const bool server = KindIn(type, SqlServerKinds);
    return u"Sie haben keine Mandantendaten eingegeben, das Programm wird beendet! Bitte "
           u"suchen Sie die notwendigen Zugangsinformationen ("_s +
           (server ? u"Name der Datenbank des Mandanten"_s : u"Pfad zu den Mandantendaten"_s) +
           u") und geben Sie diese beim nächsten Programmstart ein."_s;
}

bool TakeCommandLineUser(const QStringList &Arguments,
                         const std::function<std::optional<QString>(const QString &)> &AskPassword)
{
    // An existing current user is left alone and no password is asked; the size test guards at(3).
    if (!CurrentUser() && Arguments.size() > 3) {
        const QString name = Arguments.at(3).trimmed();
        TUserListItem *item = name.isEmpty() ? nullptr : UserList().ItemOf(name);
        if (item) {
            // Without an AskPassword function there is no password, and the named user is refused.
            const std::optional<QString> password =
                AskPassword ? AskPassword(item->Username) : std::nullopt;
            // only a confirmed password makes the named user the current one
            if (password && UserList().Check(item->Username, *password))
                SetCurrentUser(item);
            else
                SetCurrentUser(nullptr);
        }
    }
    return CurrentUser() != nullptr;
}

void SetHalvoniPasswordPrompt(std::function<std::optional<QString>(const QString &)> prompt)
{
    // An empty function brings back the password dialog.
    halvoniPasswordPrompt() = std::move(prompt);
}

int RunHalvoni(const THalvoniStartEnvironment &env,
               const std::function<void()> &RegisterCarriedClasses)
{
    SetFormatSettings(TFormatSettings::FromLocale(ProgramLocale(QLocale::system())));
    InitTrace(u"Halvoni"_s);
    // Placed outside the try block so that the trace is still open when the handlers below write
    // to it.
    const auto doneTrace = qScopeGuard([] { DoneTrace(); });
    try {
        return halvoniRun(env, RegisterCarriedClasses);
    } catch (const EProgramExit &e) {
        // every stop before the program ran is a start that did not happen
        TraceMsg(tkOther, 0, u"Programmende mit Code "_s + QString::number(e.Code()));
        // A stop with code 0 becomes 1, while code 3 stays 3, so the caller can tell a stopped
        // start from a normal end.
        return e.Code() != 0 ? e.Code() : 1;
    } catch (const std::exception &e) {
        ShowException(e, u"Programmstart"_s);
        return 1;
    }
}
