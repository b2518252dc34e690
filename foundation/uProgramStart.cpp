/*
 * Captures how the process was started and brings up the settings store and the shared units in a
 * fixed order. The start environment is passed as a plain value, so the later steps depend on what
 * the caller hands in.
 */
#include "foundation/uProgramStart.h"

#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace Qt::Literals::StringLiterals;

TProgramStartEnvironment ProcessProgramStartEnvironment()
{
    // mid(1) drops the program's own name; an unset variable gives an empty ConfigDir, which
    // leaves the default locations in force.
    return {QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1),
            qEnvironmentVariable("MORVEK_CONFIG_DIR")};
}

void InitProgramSettings(const QString &ProgramName, const TProgramStartEnvironment &env)
{
    TRegistrySetup setup;
    setup.ProgramName = ProgramName;
    setup.ProgramDir = QFileInfo(env.ProgramFile).absolutePath();
    if (!env.ConfigDir.isEmpty()) {
        setup.ConfigDir = env.ConfigDir;
        setup.AppDataDir = env.ConfigDir;
    }
    InitRegistry(setup);
    if (!env.ConfigDir.isEmpty())
        SetIniFileName(QDir(env.ConfigDir).absoluteFilePath(ProgramName + u".INI"_s));
}

void StartProgramUnits(const QString &ProgramName, const TProgramStartEnvironment &env)
{
    SetProgramName(env.ProgramFile);
    InitProgramSettings(ProgramName, env);
    InitKardoCFG(env.Arguments);
    InitFilterUtilities(env.ProgramFile, env.Arguments);
}
