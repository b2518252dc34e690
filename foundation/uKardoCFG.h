#pragma once

// The hand-over from the suite's main program: a small file named on the command line
// (keys "p010" user name, "p001" client number, "p011" access level) with which a module
// starts for a user already logged in there, or the client number and access level as
// plain parameters. The result goes to TKardoCFG() and to CurrentMandant/CurrentRights.
//
// Main thread only.

#include <QtCore/QString>
#include <QtCore/QStringList>

struct TKardoCFGData
{
    bool DataValid = false; // a hand-over file was read without error
    QString Username;       // "p010"
    int AccessLevel = 0;    // "p011"
    int MandantenNr = 0;    // "p001"
};

// The record of the last hand-over.
const TKardoCFGData &TKardoCFG();

// Reads a hand-over file into TKardoCFG() and deletes it. A name without folder is looked
// for in the server directory (the current folder while that is not known). Because the
// file logs a user in without a password, it is only taken when it is a regular file of
// the user running the program that nobody else may write; otherwise it is traced as a
// warning and left alone. A file that cannot be read is reported and kept.
// True when the file was taken.
bool ReadCfgFile(const QString &FileName);

// The initialisation: the first parameter containing ".CFG" is read as the hand-over file;
// without a valid one the positional parameters ([six-digit number] client-number
// rights-digit) are read. Sets CurrentMandant and CurrentRights. arguments are the
// command-line parameters without the program itself.
void InitKardoCFG(const QStringList &arguments);
// Clears the record (finalisation; tests).
void ResetKardoCFG();

// The running program's name in capitals without folder and extension ("LUMERANT"),
// for the checks that depend on which program runs. The default is the executable's name.
QString ProgramName();
void SetProgramName(const QString &name);
void ResetProgramName();
// True when ProgramName() is one of names (compared without regard to case).
bool IsProgram(const QStringList &names);
