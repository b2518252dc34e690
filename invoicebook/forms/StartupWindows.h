#pragma once

// The invoice book's start with its windows: splash, the forms of the client adjustment,
// the data module, the master-data units, the main window with its progress window, the
// company of the last run; then the main window until it closes, and the shutdown in the
// opposite order. main_lumerant.cpp only creates the application and calls RunLumerant.

#include "invoicebook/Startup.h"

// The program's services, the start's first step: those every program installs
// (InstallProgramServices: the dialogs, the client adjustment's forms with the control locking
// and keyboard navigation of the set-up forms, F3 = OK, Return moves on; the shared progress
// window as the display of every long run), then the voucher print's forms.
void InstallLumerantForms();

// Runs the program up to the close of its main window: 0 after a normal end, 1 when the
// start did not reach its data (after its message). Trace and regional settings are set up here. A
// stop of the program (EProgramExit) passes through to the caller, traced with its code.
int RunLumerant(const TStartEnvironment &env);
