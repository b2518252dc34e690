// Changes of the personnel-cost grid and of its general filter outside an open change: none
// builds. The suite builds the sample twice, on its own and only by its tests
// (tests/personnelcost/forms/CMakeLists.txt): as it stands, each line below that changes the grid
// or the filter without the token of an open change, makes a token or keeps one beyond its change
// stops the build at its line and no other line does
// (GridWriteCheck.EveryChangeOutsideAChangeFailsToBuild); with MORVEK_SAMPLE_THROUGH_A_CHANGE the
// same operations run through a change and build (GridWriteCheck.ChangesThroughAChangeBuild).
#include "personnelcost/forms/ufMainHalvoni.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniTableGeneration.h"

#include <QtCore/QBuffer>

using namespace HalvoniPanelDefs;
using namespace Qt::Literals::StringLiterals;

void GridWriteSample(THalvoniGrid &Grid, TfMainHalvoni &Window, const ThvList &List,
                     TFilterGrid &Filter)
{
    QBuffer file;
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
    // a line and a column appended; the lines, the columns, the report emptied; a group's line
    // format; a column named apart; the cells and the information columns computed; a report
    // file read; an evaluation's lines made; a width and a height in mm; the margins; the cells
    // of another grid taken; a column and a row moved; the background colour; the print scale
    Grid.AddRow(u"R"_s, u"Zeile"_s, false, ptValue, pcaRight, 0);
    Grid.DeleteAllRows(false);
    Grid.AddColumn(u"TPersColObjRange"_s);
    Grid.DeleteAllColumns(false);
    Grid.DeleteAll();
    Grid.ApplyGroupFormat(1);
    Grid.SetDistinctColumnName(1);
    Grid.UpdateGridData(false);
    Grid.UpdateInfoColumns();
    Grid.LoadFromFile(file);
    GenerateTable(Grid, List);
    Grid.SetColWidthMM(1, 20);
    Grid.SetRowHeightMM(1, 8);
    Grid.SetMargins({10, 10, 10, 10});
    Grid.TakeCells(THalvoniGridChange(Grid, u"Probe").Write(), Grid);
    Grid.MoveColumn(1, 2);
    Grid.MoveRow(1, 2);
    Grid.SetColor(clWhite);
    Grid.SetPrintScale(1.0);
    // the storage: the grid's size, a cell, a frame word and its edges, a width, a height, a
    // line's and a column's object set and taken, a column's header, a cell's editor
    Grid.SetColCount(3);
    Grid.SetRowCount(3);
    Grid.SetCells(1, 1, u"Probe"_s);
    Grid.SetFrameWord(1, 1, 0);
    Grid.SetFrameTop(1, 1, 1);
    Grid.SetFrameRight(1, 1, 1);
    Grid.SetFrameBottom(1, 1, 1);
    Grid.SetFrameLeft(1, 1, 1);
    Grid.SetColWidths(1, 64);
    Grid.SetRowHeights(1, 24);
    Grid.SetRowObject(1, nullptr);
    (void)Grid.TakeRowObject(1);
    Grid.SetColObject(1, nullptr);
    (void)Grid.TakeColObject(1);
    Grid.RefreshColumnHeader(1);
    Grid.GetColObject(1)->EditValue(1, 1);
    // the general filter: a condition row added, duplicated, deleted; a column bound; a
    // condition set; a filter file read; a token without a change
    Filter.AddARow();
    Filter.CopyAndPasteActiveRow();
    Filter.DeleteARow(1);
    Filter.SetColumnField(1, u"KOSTENSTELLE"_s);
    Filter.SetCondition(1, 1, 0, u"100"_s, u"200"_s);
    Filter.LoadFromFile();
    const TFilterGridWrite filterWrite(Filter);
#else
    if (const THalvoniGridChange change(Grid, u"Probe"); change) {
        const THalvoniGridWrite &write = change.Write();
        Grid.MoveColumnBlock(write, 1, 1, 3);
        Grid.CollapseLevel(write, 1);
        Grid.EditColumn(write, 2);
        Grid.PasteColumnFromClipboard(write);
        Grid.DeleteSelectedRows(write);
        Grid.AddRow(write, u"R"_s, u"Zeile"_s, false, ptValue, pcaRight, 0);
        Grid.DeleteAllRows(write, false);
        Grid.AddColumn(write, u"TPersColObjRange"_s);
        Grid.DeleteAllColumns(write, false);
        Grid.DeleteAll(write);
        Grid.ApplyGroupFormat(write, 1);
        Grid.SetDistinctColumnName(write, 1);
        Grid.UpdateGridData(write, false);
        Grid.UpdateInfoColumns(write);
        Grid.LoadFromFile(write, file);
        GenerateTable(write, List);
        Grid.SetColWidthMM(write, 1, 20);
        Grid.SetRowHeightMM(write, 1, 8);
        Grid.SetMargins(write, {10, 10, 10, 10});
        Grid.TakeCells(write, write);
        Grid.MoveColumn(write, 1, 2);
        Grid.MoveRow(write, 1, 2);
        Grid.SetColor(write, clWhite);
        Grid.SetPrintScale(write, 1.0);
        Grid.SetColCount(write, 3);
        Grid.SetRowCount(write, 3);
        Grid.SetCells(write, 1, 1, u"Probe"_s);
        Grid.SetFrameWord(write, 1, 1, 0);
        Grid.SetFrameTop(write, 1, 1, 1);
        Grid.SetFrameRight(write, 1, 1, 1);
        Grid.SetFrameBottom(write, 1, 1, 1);
        Grid.SetFrameLeft(write, 1, 1, 1);
        Grid.SetColWidths(write, 1, 64);
        Grid.SetRowHeights(write, 1, 24);
        Grid.SetRowObject(write, 1, nullptr);
        (void)Grid.TakeRowObject(write, 1);
        Grid.SetColObject(write, 1, nullptr);
        (void)Grid.TakeColObject(write, 1);
        Grid.RefreshColumnHeader(write, 1);
        Grid.GetColObject(1)->EditValue(write, 1, 1);
    }
    if (const TFilterGridChange change(Filter, u"Probe"); change) {
        const TFilterGridWrite &write = change.Write();
        Filter.AddARow(write);
        Filter.CopyAndPasteActiveRow(write);
        Filter.DeleteARow(write, 1);
        Filter.SetColumnField(write, 1, u"KOSTENSTELLE"_s);
        Filter.SetCondition(write, 1, 1, 0, u"100"_s, u"200"_s);
        Filter.LoadFromFile(write);
    }
    Window.RunCommand(
        QStringLiteral("Probe"), THalvoniCommandKind::Edits,
        [&](const THalvoniCommand &Command) { Grid.ExpandLevel(Command.Write(), 1); });
#endif
}
