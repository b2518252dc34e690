#include "ui/ProgramStart.h"

#include "foundation/forms/FoundationForms.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "ui/KeyboardNavigation.h"
#include "ui/uTEdit.h"

#include <QtWidgets/QDialog>

void InstallProgramFormHooks()
{
    InstallFoundationForms();
    TSetupFormHooks &hooks = SetupFormHooks();
    hooks.LockField = [](QWidget *control, int lock) { LockField(control, TLock(lock)); };
    hooks.AttachKeybNav = [](QDialog *form, int okKey, bool captureEsc) {
        auto *nav = new TKeybNav(form);
        nav->SetActive(true);
        nav->SetCaptureESC(captureEsc);
        nav->SetNextAsOK(false);
        nav->SetOKKey(QKeyCombination(Qt::Key(okKey)));
    };
}
