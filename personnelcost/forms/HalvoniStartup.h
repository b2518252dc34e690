#pragma once

// The personnel-cost program's start up to its main window and its run until that window
// closes: trace, settings, hand-over and client unit, the single-instance check, the data
// dictionary, splash, the client adjustment, the user, the data module, the master-data
// database and the main window. main_halvoni.cpp only creates the application and calls
// RunHalvoni.
//
// Settings: the machine file is Halvoni.INI, placed as foundation/uProgramStart says.
//
// Main thread only.

#include "foundation/uProgramStart.h"
#include "foundation/uSQL.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

// The program index the client set-up maps to the payroll application and program 92.
inline constexpr int HalvoniProgramIndex = 2;
// The program number under which the start right of the program is checked.
inline constexpr int HalvoniProgramNumber = 92;
// The main window's class: the name of the single-instance socket.
QString HalvoniMainWindowClass(); // "TfMainHalvoni"

using THalvoniStartEnvironment = TProgramStartEnvironment;
// The running process's: its executable, command line and MORVEK_CONFIG_DIR.
inline THalvoniStartEnvironment HalvoniProcessEnvironment()
{
    return ProcessProgramStartEnvironment();
}

// "UDD/Halvonidict.UDD" in the parent of the program's folder, else in the program's folder
// (names in any letter case); empty when there is none.
QString FindHalvoniDataDictionary(const QString &ProgramFolder);

// The message of a start that finds the program running (for this user and display): the
// running one comes to the front, this one ends after saying so.
QString HalvoniAlreadyRunningMessage();

// The message for a start whose client data the user did not give.
QString NoHalvoniClientDataMessage(TDatasourceType type);

// The user named by the fourth parameter, when the client set-up left none: that user
// becomes the current user only when the suite knows the name and AskPassword gives a
// password that the suite's check confirms. True when there is a current user afterwards.
bool TakeCommandLineUser(
    const QStringList &Arguments,
    const std::function<std::optional<QString>(const QString &User)> &AskPassword);

// How the start asks for the password of a user named on the command line (a password
// dialog by default); tests answer themselves.
void SetHalvoniPasswordPrompt(std::function<std::optional<QString>(const QString &User)> prompt);

// The program's services, the start's first step: those every program installs
// (InstallProgramServices: the dialogs, the set-up forms, the progress window of every long
// run, here the program's own TfHvUpdateProgress).
void InstallHalvoniServices();

// Runs the program up to the close of its main window: 0 after a normal end and when another
// instance took over the start; 1 when the start did not reach its main window (after its
// message, also when the start was stopped with code 0: a cancelled login, a set-up given
// up); another code a stop carries is returned as it is. RegisterCarriedClasses registers
// the streamable classes of an engine the program carries (its main names them), after
// the program's own stream hints.
int RunHalvoni(const THalvoniStartEnvironment &env,
               const std::function<void()> &RegisterCarriedClasses = {});
