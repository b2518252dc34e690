// Commands of the personnel-cost window past its one runner: none builds. The suite builds the
// sample twice, on its own and only by its tests (tests/personnelcost/forms/CMakeLists.txt): as
// it stands, each line below that makes or keeps a command stops the build at its line and no
// other line does (CommandRunCheck.EveryCommandPastTheRunnerFailsToBuild); with
// MORVEK_SAMPLE_THROUGH_THE_RUNNER the same command runs through the runner and builds
// (CommandRunCheck.CommandsThroughTheRunnerBuild).
#include "personnelcost/forms/ufMainHalvoni.h"

void CommandRunSample(TfMainHalvoni &Window)
{
#ifndef MORVEK_SAMPLE_THROUGH_THE_RUNNER
    const THalvoniCommand command(QStringLiteral("Probe"), THalvoniCommandKind::Edits);
    Window.RunCommand(
        QStringLiteral("Probe"), THalvoniCommandKind::Edits,
        [](const THalvoniCommand &Command) { static const THalvoniCommand kept(Command); });
#else
    Window.RunCommand(QStringLiteral("Probe"), THalvoniCommandKind::Edits,
                      [](const THalvoniCommand &Command) { (void)Command.Name(); });
#endif
}
