// Writes of the balance sheet outside a change scope: none builds. The suite builds the sample
// twice, on its own and only by its tests (tests/balancepanel/CMakeLists.txt): as it stands,
// each write below stops the build at its line and no other line does
// (ChangeTokenCheck.EveryWriteOutsideAChangeFailsToBuild); with MORVEK_SAMPLE_THROUGH_A_CHANGE
// the same writes go through a change and build (ChangeTokenCheck.WritesThroughAChangeBuild).
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "reportengine/uPropertyList.h"

void ChangeTokenSample(TBalanceGrid &Grid, TRowObject &Row, TColObject &Column)
{
#ifndef MORVEK_SAMPLE_THROUGH_A_CHANGE
    Row.AccountList().DeleteAccount(0, 4000); // a row's ranges
    Grid.KeptResultList(1, 1)->Clear();       // a cell's single accounts
    Column.PropertyList().Clear();            // a column's property expressions
    Grid.SetChanged(false);                   // the report's changed flag
    const TBalanceChange change(Grid);        // a token without a scope
#else
    const TBalanceChangeScope change(Grid, u"Probe");
    Row.DeleteAccount(0, 4000);
    if (TResultList *kept = Grid.CellResultList(change.Change(), 1, 1))
        kept->Clear();
    Column.PropertyList(change.Change()).Clear();
    Grid.SetChanged(change.Change(), false);
    // what is current is asked of a sheet read only
    const TBalanceGrid &shown = Grid;
    (void)shown.IsValueCurrent(1, 1);
#endif
}
