#pragma once

// A program's start seen installing the program-wide services (ui/ProgramStart): every shared
// service is taken out before the start runs, and the test's own are put back after it (its
// answers to the dialogs, its clipboard, the locale, the set-up forms, the progress display).

#include "common/TestSupport.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/uFilterUtilities.h"
#include "platform/Dialogs.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "ui/ProgramStart.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace TestSupport {

struct ProgramServicesSeen
{
    // The shared services the start left missing (none when it went through the one start).
    QStringList missing;
    // A display of the progress window the start installed (nullptr: none).
    std::unique_ptr<Platform::IProgressSink> progress;
};

// Runs Start with none of the shared services installed.
inline ProgramServicesSeen ProgramServicesAfter(const std::function<void()> &Start)
{
    IDialogResponder *answers = DialogResponder();
    const QLocale locale;
    const TClientForms forms = ClientForms();
    const TSetupFormHooks hooks = SetupFormHooks();
    const Platform::ProgressSinkFactory progress = Platform::SetProgressSinkFactory({});
    RemoveProgramServices();
    EXPECT_FALSE(MissingProgramServices().isEmpty());
    ProgramServicesSeen seen;
    Start();
    seen.missing = MissingProgramServices();
    seen.progress = Platform::CreateProgressSink();
    RemoveProgramServices();
    SetDialogResponder(answers);
    Platform::SetClipboardHandler([](const QString &text) { ClipboardText() = text; });
    QLocale::setDefault(locale);
    ClientForms() = forms;
    SetupFormHooks() = hooks;
    Platform::SetProgressSinkFactory(progress);
    return seen;
}

} // namespace TestSupport
