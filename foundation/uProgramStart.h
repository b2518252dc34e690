#pragma once

// The start every program of the suite shares before its own steps: where it was started,
// its settings store and the units that read the hand-over and set up the client's data
// sources. The programs' own start (invoicebook/Startup, personnelcost/forms/HalvoniStartup,
// the balance host) calls these; the form hooks the set-up forms need are installed by
// ui/ProgramStart.
//
// Settings: the machine file is <ProgramName>.INI beside the program (or in the user's
// configuration folder when the program's folder is not writable). With ConfigDir set (the
// environment variable MORVEK_CONFIG_DIR), the machine file and the per-user files lie in
// that folder instead; the demo client (tools/demo.sh) starts the programs that way.
//
// Main thread only.

#include <QtCore/QString>
#include <QtCore/QStringList>

// Where and how a program was started.
struct TProgramStartEnvironment
{
    QString ProgramFile;   // the executable: its name and folder (server directory search)
    QStringList Arguments; // the command-line parameters without the program itself
    QString ConfigDir;     // empty: the settings beside the program
};
// The running process's: its executable, command line and MORVEK_CONFIG_DIR.
TProgramStartEnvironment ProcessProgramStartEnvironment();

// The settings store of the program named ProgramName ("Lumerant") as described above.
void InitProgramSettings(const QString &ProgramName, const TProgramStartEnvironment &env);

// The units' start in order: the program's name and folder, its settings store, the
// hand-over (file or parameters) and the client unit (driver manager, server directory,
// "-DoNotChangeDSN"). May end the program (EProgramExit) after its message.
void StartProgramUnits(const QString &ProgramName, const TProgramStartEnvironment &env);
