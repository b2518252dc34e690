// Changes of the personnel-cost report's settings and of its general filter's cells outside an
// open change: none builds. The suite builds the sample twice, on its own and only by its tests
// (tests/personnelcost/forms/CMakeLists.txt): as it stands, each line below that changes a
// setting or the filter's cells without the token of an open change stops the build at its line
// and no other line does (SettingsWriteCheck.EverySettingOutsideAChangeFailsToBuild); with
// MORVEK_SAMPLE_THROUGH_A_CHANGE the same changes run through a change and build
// (SettingsWriteCheck.SettingsThroughAChangeBuild).
#include "personnelcost/forms/uframeHalvoniFilter.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniPanel.h"

using namespace HalvoniPanelDefs;

void SettingsWriteSample(THalvoniGrid &Grid, TFilterGrid &Filter, TframeHalvoniFilter &Frame)
{
#ifndef MORVEK_SAMPLE_THROUGH_A_CHANGE
    // the report's settings: the colour of invalid data, the print layout, the single-line
    // filter, the fixed window, the report period
    Grid.SetColorInvalidData(clSilver);
    Grid.SetLevelIndent(20);
    Grid.SetHeaderLines(1);
    Grid.SetLeftMarginLines(1);
    Grid.SetShowOutline(false);
    Grid.SetSingleLineFilter(THalvoniGrid::slfNotZero);
    Grid.SetSingleLineFValue(1.5);
    Grid.SetFixWindow(true);
    Grid.SetReportPeriod(202401);
    // the report's properties, its print settings, its currency, its year and colour limits,
    // the automatic calculation, the print's accounts and zero lines
    Grid.SetReportTitle(QStringLiteral("Titel"));
    Grid.SetReportDate(0);
    Grid.SetDurationBase(1);
    Grid.SetFteBase(1);
    Grid.SetSuppressNullValues(true);
    Grid.SetIgnoreNebenKst(true);
    Grid.SetUseArbeitnehmerBstArk(true);
    Grid.SetPrintFilename(false);
    Grid.SetPrinterOrientation(1);
    Grid.SetCurrency(1);
    Grid.SetYearPeriodFrom(202401);
    Grid.SetYearPeriodTo(202412);
    Grid.SetColorLimits(QByteArray());
    Grid.SetAutoCalc(true);
    Grid.SetPrintAccounts(true);
    Grid.SetPrintNoZero(true);
    // the general filter emptied, rebuilt, taken from a report's; the frame's the same
    Filter.Clear();
    Filter.Rebuild();
    Filter.Assign(Filter.FilterDefs());
    Frame.ClearFilter();
    Frame.RebuildGrid();
#else
    if (const THalvoniGridChange change(Grid, u"Probe"); change) {
        const THalvoniGridWrite &write = change.Write();
        Grid.SetColorInvalidData(write, clSilver);
        Grid.SetLevelIndent(write, 20);
        Grid.SetHeaderLines(write, 1);
        Grid.SetLeftMarginLines(write, 1);
        Grid.SetShowOutline(write, false);
        Grid.SetSingleLineFilter(write, THalvoniGrid::slfNotZero);
        Grid.SetSingleLineFValue(write, 1.5);
        Grid.SetFixWindow(write, true);
        Grid.SetReportPeriod(write, 202401);
        Grid.SetReportTitle(write, QStringLiteral("Titel"));
        Grid.SetReportDate(write, 0);
        Grid.SetDurationBase(write, 1);
        Grid.SetFteBase(write, 1);
        Grid.SetSuppressNullValues(write, true);
        Grid.SetIgnoreNebenKst(write, true);
        Grid.SetUseArbeitnehmerBstArk(write, true);
        Grid.SetPrintFilename(write, false);
        Grid.SetPrinterOrientation(write, 1);
        Grid.SetCurrency(write, 1);
        Grid.SetYearPeriodFrom(write, 202401);
        Grid.SetYearPeriodTo(write, 202412);
        Grid.SetColorLimits(write, QByteArray());
        Grid.SetAutoCalc(write, true);
        Grid.SetPrintAccounts(write, true);
        Grid.SetPrintNoZero(write, true);
    }
    if (const TFilterGridChange change(Filter, u"Probe"); change) {
        const TFilterGridWrite &write = change.Write();
        Filter.Clear(write);
        Filter.Rebuild(write);
        Filter.Assign(write, TFilterDefList());
    }
    if (const TFilterGridChange change(*Frame.Grid(), u"Probe"); change) {
        Frame.ClearFilter(change.Write());
        Frame.RebuildGrid(change.Write());
    }
#endif
}
