#pragma once

// The program-wide services every program installs at its start, in one place so that a
// service added here reaches every program: the Qt side of the dialog seams (message boxes,
// file and printer dialogs, the clipboard, the printers: ui/QtServices), the foundation's forms
// and the hooks its set-up forms (data-source set-up, login) reach the shared widgets through
// (lock states of fields, the keyboard navigation: OK on the form's key, Escape closing), and
// the progress window as the display of every long run (Platform::CreateProgressSink). The
// settings and units of the start are foundation/uProgramStart.

#include <QtCore/QStringList>

#include <functional>
#include <memory>

class TfUpdateProgress;

// What a program adds to the services every program installs.
struct TProgramServices
{
    // The program's progress window; empty: the shared one (TfUpdateProgress).
    std::function<std::unique_ptr<TfUpdateProgress>()> ProgressWindow;
    // The program's own program-wide services (the host of the engine it carries, its forms,
    // printing and pickers), installed after the shared ones.
    std::function<void()> InstallOwn;
};

// Installs the shared services, then the program's own. Each program's start calls it before
// anything can show a message. The dialogs are answered by Qt's unless the process answers
// them already (a test's answers, a tool that renders pictures).
void InstallProgramServices(const TProgramServices &Program = {});

// The names of the shared services not installed now; empty after InstallProgramServices.
QStringList MissingProgramServices();
// Takes the shared services out again (the dialogs back to the headless default), so that a
// test sees a start install them.
void RemoveProgramServices();
