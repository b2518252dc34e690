#pragma once

// The invoice book's start with its windows: splash, the forms of the client adjustment,
// the data module, the master-data units, the main window with its progress window, the
// company of the last run; then the main window until it closes, and the shutdown in the
// opposite order. main_lumerant.cpp only creates the application and calls RunLumerant.

#include "invoicebook/Startup.h"

// Puts the forms of the lower folders where their services call them (the client
// adjustment's forms) and gives the set-up forms the user-interface layer's control
// locking and keyboard navigation (F3 = OK, Return moves on). Makes the shared progress
// window the display of every long run (Platform::CreateProgressSink).
void InstallLumerantForms();

// Runs the program up to the close of its main window: 0 after a normal end, 1 when the
// start did not reach its data (after its message). Trace and regional settings are set up here. A
// stop of the program (EProgramExit) passes through to the caller, traced with its code.
int RunLumerant(const TStartEnvironment &env);
