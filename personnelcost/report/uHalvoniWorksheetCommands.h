#pragma once

// The worksheet commands of the main window, without the window: each command is a function
// over the grid (its current cell and the selection handed in) that does the grid's part and
// gives back what the window must do or show (a beep, a message, the "data stale" flag, a
// chart or drill-down to open). The window shows the messages through Platform::MessageDlg
// and keeps DataStale itself. A command that changes the grid does so as one change
// (THalvoniGridChange): the grid tells its view once, the window repaints nothing.

#include "personnelcost/report/uHalvoniPanel.h"

#include "platform/Dialogs.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <functional>

namespace HalvoniCommands {

// What the window does after a command.
struct TCommandResult
{
    bool Beep = false;
    // Shown when not empty.
    QString Message;
    TMsgDlgType MessageType = mtInformation;
    // The grid's rows were cleared or its columns changed: the host sets DataStale.
    bool DataStale = false;
    // The grid changed (its view was told): the report counts as changed and the tool bar
    // state follows (ClickState).
    bool Changed = false;
    // A refused field entry: the focus goes back into the field.
    bool Refocus = false;
    // Refused while the grid's evaluation runs (the grid's host said why in the status
    // line): nothing changed, the window does nothing more.
    bool Refused = false;
};

// ---- tool bar state after a click ------------------------------------------------------------

// The frame buttons by their side code.
enum TFrameSide : int {
    fsTop = 0,
    fsRight = 1,
    fsBottom = 2,
    fsLeft = 3,
    fsRect = 4,
    fsInnerV = 5,
    fsInnerH = 6,
    fsInside = 7,
};
constexpr int FrameSideCount = 8;
// The GetFrameState mask of a button.
int FrameTestMask(TFrameSide Side);
// The frame value a style item gives (-1: none chosen), 0 when the button is released.
int FrameStyleValue(int StyleItem, bool ButtonDown);

struct TFrameButtonState
{
    bool Down = false;
    bool Indeterminate = false;
    bool operator==(const TFrameButtonState &) const = default;
};

struct TClickState
{
    // "%.1f" with a decimal comma.
    QString ColWidthMM;
    QString RowHeightMM;
    std::array<TFrameButtonState, FrameSideCount> FrameButtons{};
    // Status bar panel 0; empty when the current line has no row object (left as it was).
    QString StatusText;
    // "Ebene öffnen" and "Ebene schliessen".
    bool LevelButtonsEnabled = false;
};
// The state for the grid's current cell and the selection.
TClickState ClickState(const THalvoniGrid &Grid, const TGridRect &Selection);

// ---- double-click -------------------------------------------------------------------------------

enum TDblClickAction {
    daBeep,
    // The chart window by periods (its second mode), modal.
    daChartByPeriods,
    // The chart window by groups (its first mode), on top, not modal.
    daChartByGroups,
    // In-place edit of the cell (the grid's EditCell).
    daEditCell,
    // Unfold or fold the head sum line (Expand says which).
    daToggleFold,
    // The single-values window for the line's evaluation entry and the column's months.
    daDrillDown,
    // Drill-down not possible now: Message is shown.
    daDrillDownRefused,
};

struct TDblClickDecision
{
    TDblClickAction Action = daBeep;
    int Col = -1;
    int Row = -1;
    bool Expand = false;
    int EvalIndex = -1;
    int PeriodFrom = 0;
    int PeriodTo = 0;
    QString Message;
};
// PieCursor: the grid shows the pie-chart-by-periods cursor over the cell.
TDblClickDecision DblClickDecision(const THalvoniGrid &Grid, bool PieCursor, bool DataStale);

// ---- sizes in millimetres -----------------------------------------------------------------------

// The text of the "Spaltenbreite" field for every column of the selection, of "Zeilenhöhe"
// for every row. A text that is no number, a negative one or one above 1000 mm beeps and
// refocuses.
TCommandResult ApplyColWidthText(THalvoniGrid &Grid, const TGridRect &Selection,
                                 const QString &Text);
TCommandResult ApplyRowHeightText(THalvoniGrid &Grid, const TGridRect &Selection,
                                  const QString &Text);

// ---- frames
// --------------------------------------------------------------------------------------

// A frame button pressed (Down) or released over the selection with the style item chosen
// (-1 none). Nothing unless the current cell is a data cell.
TCommandResult ApplyFrameButton(THalvoniGrid &Grid, const TGridRect &Selection, TFrameSide Side,
                                int StyleItem, bool Down);

// ---- columns
// ---------------------------------------------------------------------------------------

// The column kinds of the insert menu by tag 1..9; empty for another tag.
QString ColumnClassOfTag(int Tag);
QString ColumnMenuCaptionOfTag(int Tag);
// Clears the rows and adds a column of the tag's kind; DataStale.
TCommandResult InsertColumnCommand(THalvoniGrid &Grid, int Tag);

// The selected columns, or the current one when no column is selected as a whole, after
// Confirm answered yes to the question; the rows are cleared.
QString DeleteColumnsQuestion();
TCommandResult DeleteColumnsCommand(THalvoniGrid &Grid, const TGridRect &Selection,
                                    const std::function<bool(const QString &)> &Confirm);

// The current column one place left or right within its area (group and employee-information
// columns first, the others after them). Beep when it cannot move.
TCommandResult MoveColumnLeft(THalvoniGrid &Grid);
TCommandResult MoveColumnRight(THalvoniGrid &Grid);
// After the view moved the columns Left..Right (their old place) so that the first landed on
// Target (Target left of them) or the last (Target right of them): the rows are cleared when
// a moved column or one they passed is a group column.
TCommandResult ColumnBlockMovedCommand(THalvoniGrid &Grid, int Left, int Right, int Target);

// "&Einfügen" of a column: the rows are cleared before the grid pastes its clipboard. Beep and
// nothing cleared when the clipboard holds no column (empty, or copied lines); the host
// pastes only when Changed is set.
TCommandResult PrepareColumnPaste(THalvoniGrid &Grid);

// ---- views
// ------------------------------------------------------------------------------------------

struct TOutlineButtons
{
    bool OutlineDefault = false; // "&Baumansicht" is the drop-down's default item
    bool TableChecked = false;   // "&Tabellenansicht" checked
    int ButtonImageItem = 0;     // the button shows item 0 (outline) or 1 (table)
};
// False when refused while the grid's evaluation runs.
bool SetOutlineView(THalvoniGrid &Grid, bool Outline);
TOutlineButtons OutlineButtons(const THalvoniGrid &Grid);

// Fixed header rows and columns: applies the button state and gives the state the button
// and the menu item take (released when nothing is left to fix; as it was when refused while
// the grid's evaluation runs).
bool ApplyFixWindow(THalvoniGrid &Grid, bool ButtonDown);

// ---- period columns
// -------------------------------------------------------------------------------

// Splits the current period-range column into one column per month, placed before it.
TCommandResult SplitPeriodColumn(THalvoniGrid &Grid);

// The years of every fixed from or to period of the period-range columns, sorted, distinct.
QList<int> FixedPeriodYears(const THalvoniGrid &Grid);

struct TChangeYearResult
{
    int Changed = 0;
    // Column names of the columns whose from period now lies after their to period.
    QStringList InvertedColumns;
    QString Message;
    // Refused while the grid's evaluation runs: nothing changed, no message.
    bool Refused = false;
};
// Every fixed from and to period of the period-range columns in OldYear gets NewYear.
TChangeYearResult ReplacePeriodYear(THalvoniGrid &Grid, int OldYear, int NewYear);

} // namespace HalvoniCommands
