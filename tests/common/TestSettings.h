#pragma once

// The settings store of one test: everything below the test's own folder.

#include "foundation/uRegistry.h"

#include <QtCore/QDir>
#include <QtCore/QString>

namespace TestSupport {

// The program's folder root/prog (made), configuration and data folders below root and
// the Windows user "anna".
inline TRegistrySetup SettingsIn(const QString &root,
                                 const QString &programName = QStringLiteral("Lumerant"))
{
    TRegistrySetup setup;
    setup.ProgramName = programName;
    setup.ProgramDir = root + QStringLiteral("/prog");
    setup.ConfigDir = root + QStringLiteral("/config");
    setup.AppDataDir = root + QStringLiteral("/appdata");
    setup.UserName = QStringLiteral("anna");
    QDir().mkpath(setup.ProgramDir);
    return setup;
}

// Starts the settings store on SettingsIn(root, programName).
inline void InitSettingsIn(const QString &root,
                           const QString &programName = QStringLiteral("Lumerant"))
{
    InitRegistry(SettingsIn(root, programName));
}

} // namespace TestSupport
