/*
 * Keeps the shared services in one table whose entries know how to install, check and remove
 * themselves. InstallProgramServices, MissingProgramServices and RemoveProgramServices just walk
 * that table, so a new entry is covered by all three. Installation follows the table's order and
 * ends with the program's own services, which removal leaves in place.
 */
#include "ui/ProgramStart.h"

#include "foundation/forms/FoundationForms.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uRegistry.h"
#include "platform/Dialogs.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "ui/KeyboardNavigation.h"
#include "ui/QtServices.h"
#include "ui/uTEdit.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTranslator>
#include <QtWidgets/QDialog>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The foundation's forms and the hooks of the set-up forms.
void InstallProgramFormHooks()
{
    InstallFoundationForms();
    TSetupFormHooks &hooks = SetupFormHooks();
    // The hooks carry locks and keys as plain integers, which are cast back to TLock and Qt::Key
    // here; callers have to pass values of those enumerations.
    hooks.LockField = [](QWidget *control, int lock) { LockField(control, TLock(lock)); };
    hooks.AttachKeybNav = [](QDialog *form, int okKey, bool captureEsc) {
        auto *nav = new TKeybNav(form);
        nav->SetActive(true);
        nav->SetCaptureESC(captureEsc);
        nav->SetNextAsOK(false);
        nav->SetOKKey(QKeyCombination(Qt::Key(okKey)));
    };
}

// One shared service: how it is installed for a program, whether it is, how it goes again.
struct TProgramService
{
    QString Name;
    std::function<void(const TProgramServices &Program)> Install;
    std::function<bool()> Installed;
    std::function<void()> Remove;
};

// Built on the first call and shared afterwards. The names are what MissingProgramServices
// reports.
const std::vector<TProgramService> &programServices()
{
    static const std::vector<TProgramService> services{
        {u"Dialoge"_s,
         [](const TProgramServices &) {
             // A responder already in place is kept, and InstallQtServices is then skipped as a
             // whole.
             if (!DialogResponderInstalled())
                 InstallQtServices();
         },
         [] { return DialogResponderInstalled(); },
         [] {
             SetDialogResponder(nullptr);
             SetPrinterSelection(nullptr);
             Platform::SetClipboardHandler({});
             const auto translators =
                 QCoreApplication::instance()->findChildren<QTranslator *>(u"qtbase_de"_s);
             for (QTranslator *translator : translators) {
                 QCoreApplication::removeTranslator(translator);
                 delete translator;
             }
         }},
        {u"Formulare der Einrichtung"_s,
         [](const TProgramServices &) { InstallProgramFormHooks(); },
         [] {
             const TClientForms &forms = ClientForms();
             const TSetupFormHooks &hooks = SetupFormHooks();
             // A single empty form or hook makes the whole entry count as missing.
             return forms.SetupWizard && forms.Login && forms.DatabaseName &&
                    forms.DataSourceName && hooks.LockField && hooks.AttachKeybNav;
         },
         [] {
             ClientForms() = TClientForms();
             SetupFormHooks() = TSetupFormHooks();
         }},
        {u"Tastaturführung"_s, [](const TProgramServices &) { InstallReturnWalk(); },
         [] { return ReturnWalkInstalled(); }, [] { RemoveReturnWalk(); }},
        {u"Fortschrittsfenster"_s,
         [](const TProgramServices &Program) {
             // An empty function selects the overload without arguments, which brings the shared
             // window.
             if (Program.ProgressWindow)
                 InstallUpdateProgressSink(Program.ProgressWindow);
             else
                 InstallUpdateProgressSink();
         },
         [] { return Platform::ProgressSinkInstalled(); },
         [] { Platform::SetProgressSinkFactory({}); }},
    };
    return services;
}

} // namespace

void InstallProgramServices(const TProgramServices &Program)
{
    for (const TProgramService &service : programServices())
        service.Install(Program);
    // Runs last, so a program's own services can build on the shared ones or replace them.
    if (Program.InstallOwn)
        Program.InstallOwn();
}

QStringList MissingProgramServices()
{
    QStringList missing;
    for (const TProgramService &service : programServices())
        if (!service.Installed())
            missing << service.Name;
    return missing;
}

void RemoveProgramServices()
{
    for (const TProgramService &service : programServices())
        service.Remove();
}
