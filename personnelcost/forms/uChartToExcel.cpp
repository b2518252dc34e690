/*
 * Turns a chart of the personnel grid, or a finished chart export, into a spreadsheet workbook.
 * HalvoniChartToExcel picks the group or the period chart of the current cell, converts it and
 * passes it to ChartToExcel, which creates the calc object, fills its active sheet and only then
 * makes it visible. When the calc object cannot be created, the user gets a message and nothing is
 * filled.
 */
#include "personnelcost/forms/uChartToExcel.h"

#include "foundation/uTrace.h"
#include "personnelcost/report/uHalvoniChartExport.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/ProgressSink.h"
#include "platform/Workbook.h"
#include "ui/uOOCalc.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

void ChartToExcel(const TChartExport &Chart)
{
    std::unique_ptr<THojaCalc> calc;
    try {
        calc = std::make_unique<THojaCalc>(thcExcel, false);
    } catch (const Exception &e) {
        if (TraceActive)
            TraceMsg(tkOther, 0, u"CreateOleObject('Excel.Application'): "_s + e.Message());
        MessageDlg(u"Excel konnte nicht geöffnet werden.\r\nBitte prüfen Sie ob Excel korrekt "
                   u"installiert ist."_s,
                   mtError, mbOK);
        return;
    }
    int points = 0;
    // The total sizes the progress display: two series of 12 points each give 24. It is reported
    // in one step after the sheet is filled, not point by point.
    for (const TChartExportSeries &s : Chart.Series)
        points += int(s.Points.size());
    std::unique_ptr<Platform::IProgressSink> progress = Platform::CreateProgressSink();
    if (progress)
        progress->Start(points, u"Übertragung..."_s);
    RunGuarded(nullptr, u"Grafik nach Excel exportieren"_s, [&] {
        FillChartWorkbook(Chart, *calc->ActiveSheet());
        if (progress)
            progress->Step(points);
        calc->SetVisible(true);
    });
    if (progress)
        progress->Finish();
}

bool HalvoniChartToExcel(const THalvoniGrid &Grid, bool ByGroups)
{
    std::optional<THalvoniChartData> data;
    if (ByGroups) {
        if (HalvoniCanChartGroups(Grid, Grid.Col(), Grid.Row()))
            data = HalvoniGroupChart(Grid, Grid.Col(), Grid.Row());
    } else if (Grid.Row() >= 1 && Grid.GetRowObject(Grid.Row())) {
        // Row 0 and rows without an object offer no period chart, so data stays empty and the
        // caller gets false.
        data = HalvoniPeriodChart(Grid, Grid.Col(), Grid.Row());
    }
    if (!data)
        return false;
    ChartToExcel(HalvoniChartExport(*data, data->Title, false, false));
    // True means that a chart was found and handed over; a calc object that could not be created
    // is reported in ChartToExcel and does not change this result.
    return true;
}
