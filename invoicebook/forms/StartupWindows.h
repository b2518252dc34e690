#pragma once

// The invoice book's start with its windows: splash, the forms of the client adjustment,
// the company choice and, until the main window exists, the about box with client,
// company and user. main_lumerant.cpp only creates the application and calls RunLumerant.

#include "invoicebook/Startup.h"

// Puts the forms of the lower folders where their services call them (the client
// adjustment's forms) and gives the set-up forms the user-interface layer's control
// locking and keyboard navigation (F3 = OK, Return moves on).
void InstallLumerantForms();

// Runs the program: 0 after a normal end, 1 when the start did not reach its data (after
// its message). Trace and regional settings are set up here. A stop of the program
// (EProgramExit) passes through to the caller, traced with its code.
int RunLumerant(const TStartEnvironment &env);
