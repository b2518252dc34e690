// Changes of the personnel-cost grid outside an open change: none builds. The suite builds the
// sample twice, on its own and only by its tests (tests/personnelcost/forms/CMakeLists.txt): as
// it stands, each line below that changes the grid without the token of an open change, makes a
// token or keeps one beyond its change stops the build at its line and no other line does
// (GridWriteCheck.EveryChangeOutsideAChangeFailsToBuild); with MORVEK_SAMPLE_THROUGH_A_CHANGE
// the same operations run through a change and build (GridWriteCheck.ChangesThroughAChangeBuild).
#include "personnelcost/forms/ufMainHalvoni.h"

void GridWriteSample(THalvoniGrid &Grid, TfMainHalvoni &Window)
{
#ifndef MORVEK_SAMPLE_THROUGH_A_CHANGE
    Grid.MoveColumnBlock(1, 1, 3);       // a block of columns moved
    Grid.CollapseLevel(1);               // a level folded
    Grid.EditColumn(2);                  // a column's editor
    Grid.PasteColumnFromClipboard();     // a column pasted
    Grid.DeleteSelectedRows();           // the selected lines deleted
    const THalvoniGridWrite write(Grid); // a token without a change
    const THalvoniGridChange change(Grid, u"Probe");
    static const THalvoniGridWrite kept(change.Write()); // a token kept past its change
    Window.RunCommand(QStringLiteral("Probe"), THalvoniCommandKind::Edits,
                      [&](const THalvoniCommand &) { Grid.ExpandLevel(1); }); // a command's body
#else
    if (const THalvoniGridChange change(Grid, u"Probe"); change) {
        Grid.MoveColumnBlock(change.Write(), 1, 1, 3);
        Grid.CollapseLevel(change.Write(), 1);
        Grid.EditColumn(change.Write(), 2);
        Grid.PasteColumnFromClipboard(change.Write());
        Grid.DeleteSelectedRows(change.Write());
    }
    Window.RunCommand(
        QStringLiteral("Probe"), THalvoniCommandKind::Edits,
        [&](const THalvoniCommand &Command) { Grid.ExpandLevel(Command.Write(), 1); });
#endif
}
