/*
 * Turns tool bar, menu and double-click input into calls on the grid and returns flags that tell
 * the window what to do next. Functions that modify the grid first open a THalvoniGridChange and
 * give up when it tests false; its Write() is the token that many grid setters ask for. Input is
 * checked before DeleteAllRows runs, so a beep or an error message leaves the rows in place.
 * Commands that clear the rows report DataStale, and the host passes that state back into
 * DblClickDecision, which then refuses the drill-down. The read-only functions take the grid as
 * const and open no change.
 */
#include "personnelcost/report/uHalvoniWorksheetCommands.h"

#include "foundation/uDate.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace HalvoniCommands {

namespace WorksheetCommandsDetail {

const QString kGroupClassName = u"TPersColObjGroup"_s;
const QString kPersonInfoClassName = u"TPersColObjPersonInfo"_s;

// Compares the exact class name, so an object of a derived class does not match, unlike with
// qobject_cast. A null column gives false.
bool isClass(const TPersColObject *column, const char *name)
{
    return column && qstrcmp(column->metaObject()->className(), name) == 0;
}

bool isGroupOrInfo(const TPersColObject *column)
{
    return column && (column->ColumnType() == ctGroup || column->ColumnType() == ctPersonInfo);
}

// Far beyond any page, and still far from overflowing the pixel sizes.
constexpr double kMaxMillimetres = 1000;

// A number of the millimetre fields: decimal comma or point, nothing else; 0 up to a metre.
bool parseMillimetres(const QString &text, double &value)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    value = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(value) && value >= 0 && value <= kMaxMillimetres;
}

// Rounds to one decimal, 12.34 giving "12,3"; parseMillimetres can read the text back when the
// user confirms the field unchanged.
QString formatMillimetres(double mm)
{
    return QString::number(mm, 'f', 1).replace(u'.', u',');
}

// The selection clipped to the grid's data cells; false when nothing is left.
bool clipToData(const THalvoniGrid &grid, const TGridRect &in, TGridRect &out)
{
    // Column 0 and row 0 are not data cells, so the lower bound is 1. With 5 columns a selection
    // of 0..7 becomes 1..4; a selection lying entirely in column 0 ends with Right below Left and
    // gives false.
    out.Left = std::max(in.Left, 1);
    out.Top = std::max(in.Top, 1);
    out.Right = std::min(in.Right, grid.ColCount() - 1);
    out.Bottom = std::min(in.Bottom, grid.RowCount() - 1);
    return out.Left <= out.Right && out.Top <= out.Bottom;
}

// Expects yyyymm: 202412 passes, 202413 and 202400 fail on the month, and 12 fails because its
// year part is 0.
bool validPeriod(int period)
{
    return period / 100 > 0 && period % 100 >= 1 && period % 100 <= 12;
}

TCommandResult beep()
{
    TCommandResult r;
    r.Beep = true;
    return r;
}

TCommandResult refused()
{
    TCommandResult r;
    r.Refused = true;
    return r;
}

} // namespace WorksheetCommandsDetail

using namespace WorksheetCommandsDetail;

// ---- tool bar state -------------------------------------------------------------------------

int FrameTestMask(TFrameSide Side)
{
    // Indexed by TFrameSide, so the order here must follow that enum. The combined buttons are the
    // OR of their parts: fsRect is 1|8|4|2 = 15 and fsInside is 32|16 = 48. A side outside the
    // enum tests nothing.
    static constexpr std::array<int, FrameSideCount> masks{1, 8, 4, 2, 15, 32, 16, 48};
    return Side >= 0 && Side < FrameSideCount ? masks[size_t(Side)] : 0;
}

int FrameStyleValue(int StyleItem, bool ButtonDown)
{
    // The position is the style item's index. An index outside 0..5, including -1 for none chosen,
    // falls back to value 1, so pressing a button without a chosen style still draws a frame.
    // Releasing gives 0 whatever the style is.
    static constexpr std::array<int, 6> values{2, 3, 1, 5, 9, 13};
    const int value =
        StyleItem >= 0 && StyleItem < int(values.size()) ? values[size_t(StyleItem)] : 1;
    return ButtonDown ? value : 0;
}

TClickState ClickState(const THalvoniGrid &Grid, const TGridRect &Selection)
{
    TClickState state;
    const int col = Grid.Col();
    const int row = Grid.Row();
    state.ColWidthMM = formatMillimetres(Grid.GetColWidthMM(col));
    state.RowHeightMM = formatMillimetres(Grid.GetRowHeightMM(row));

    // Asks the grid once per button, with the mask that belongs to that button.
    for (int side = 0; side < FrameSideCount; ++side) {
        bool allSet = false;
        bool allEqual = false;
        int first = 0;
        const bool any =
            Grid.GetFrameState(Selection, FrameTestMask(TFrameSide(side)), allSet, allEqual, first);
        TFrameButtonState &button = state.FrameButtons[size_t(side)];
        // The four single sides show as pressed as soon as the grid reports any such frame in the
        // selection. The combined buttons need a frame everywhere, and they turn indeterminate
        // only while pressed, when the frames differ in value.
        if (side <= fsLeft) {
            button.Down = any;
            button.Indeterminate = !allEqual;
        } else {
            button.Down = first != 0 && allSet;
            button.Indeterminate = button.Down && !allEqual;
        }
    }

    // A row type without a caption gives an empty text instead of an index past the list. Levels
    // count from 0 internally and from 1 in the status text.
    if (const TPersRowObject *rowObject = Grid.GetRowObject(row)) {
        const int type = int(rowObject->PanelType());
        const QString caption = type >= 0 && type < int(RowTypeCaptions().size())
                                    ? RowTypeCaptions()[size_t(type)]
                                    : QString();
        state.StatusText = u"Zeile "_s + QString::number(row) + u", Zeilentyp "_s + caption +
                           u", Ebene "_s + QString::number(rowObject->PanelLevel() + 1);
    }

    const TPersColObject *current = Grid.GetColObject(col);
    const TPersColObject *next = Grid.GetColObject(col + 1);
    // Enabled only on a group column whose right neighbour is another group column or does not
    // exist. On the last column the lookup of col + 1 is expected to give null, which the test
    // accepts.
    state.LevelButtonsEnabled =
        current && current->ColumnType() == ctGroup && (!next || next->ColumnType() == ctGroup);
    return state;
}

// ---- double-click -----------------------------------------------------------------------------

TDblClickDecision DblClickDecision(const THalvoniGrid &Grid, bool PieCursor, bool DataStale)
{
    using namespace HalvoniPanelDefs;
    // The tests below run from special to general and the first match wins, so their order is part
    // of the behaviour. Whatever matches none of them keeps the default action, daBeep.
    TDblClickDecision d;
    d.Col = Grid.Col();
    d.Row = Grid.Row();
    const TPersRowObject *row = Grid.GetRowObject(d.Row);
    const TPersColObject *column = Grid.GetColObject(d.Col);
    if (!row || !column)
        return d;
    const TRowType type = row->PanelType();
    const bool sumLine = IsSumLineType(type);
    const int columnType = column->ColumnType();

    // Employee-information columns may stand between the group columns, so they are subtracted to
    // get the group's own position. With groups in columns 1 and 3 and an information column in 2,
    // column 3 gives 3 - 1 = 2, which belongs to a line of PanelLevel 1.
    const bool levelColumn =
        columnType == ctGroup &&
        d.Col - Grid.CountColumnsOfClass(kPersonInfoClassName, d.Col) == row->PanelLevel() + 1;
    if (levelColumn && PieCursor && (type == ptValue || sumLine)) {
        d.Action = daChartByPeriods;
        return d;
    }
    // Manual lines are editable in every column, so this comes before the tests that look at the
    // column type.
    if (type == ptManual) {
        d.Action = daEditCell;
        return d;
    }
    // Comes before the chart test and the headline test: within this leading stretch of columns a
    // sum line folds, whatever kind of column was hit. Expand is the reverse of the present state,
    // so a collapsed line unfolds.
    if (sumLine && d.Col <= Grid.CountColumnsOfClass(kGroupClassName, Grid.ColCount() - 1)) {
        d.Action = daToggleFold;
        d.Expand = row->Collapsed();
        return d;
    }
    if (sumLine && (columnType == ctCalc || columnType == ctPlan || columnType == ctRange ||
                    columnType == ctFormula)) {
        d.Action = daChartByGroups;
        return d;
    }
    if (type == ptValue && columnType == ctRange) {
        // The drill-down hands the line's index into the evaluation list to the window. An index
        // of -1 means the line has no entry, and with stale data the index may no longer fit the
        // list, so both cases end in the message.
        if (row->PwHisIndex() == -1 || DataStale) {
            d.Action = daDrillDownRefused;
            d.Message = u"Der Drilldown auf Einzelwerte ist momentan nicht möglich, \r\nbitte "
                        u"führen Sie eine Datenaktualiserung durch."_s;
            return d;
        }
        // Should the object not be a range column in spite of its type, the decision stays a beep.
        const auto *range = qobject_cast<const TPersColObjRange *>(column);
        if (!range)
            return d;
        d.Action = daDrillDown;
        d.EvalIndex = row->PwHisIndex();
        d.PeriodFrom = range->PeriodFromCalc();
        d.PeriodTo = range->PeriodToCalc();
        return d;
    }
    // Reached only by lines that none of the tests above has claimed, for instance a value line
    // with a headline column.
    if (columnType == ctHeadline) {
        d.Action = daEditCell;
        return d;
    }
    return d;
}

// ---- sizes ------------------------------------------------------------------------------------

namespace WorksheetCommandsDetail {

// The millimetres of Text for every index First..Last (a beep and the focus back into the
// field when Text is refused).
TCommandResult applyMillimetres(const QString &Text, int First, int Last,
                                const std::function<void(int, double)> &Set)
{
    // The text is checked before the first call of Set, so a refused entry changes no column or
    // row. The callers clip First..Last to the data cells; if nothing is left, a valid text sets
    // nothing and Changed stays false.
    double mm = 0;
    if (!parseMillimetres(Text, mm)) {
        TCommandResult r = beep();
        r.Refocus = true;
        return r;
    }
    for (int i = First; i <= Last; ++i)
        Set(i, mm);
    TCommandResult r;
    r.Changed = First <= Last;
    return r;
}

} // namespace WorksheetCommandsDetail

TCommandResult ApplyColWidthText(THalvoniGrid &Grid, const TGridRect &Selection,
                                 const QString &Text)
{
    // The change object lives until the function returns, so all widths set in the loop belong to
    // one change.
    const THalvoniGridChange change(Grid, u"Spaltenbreite");
    if (!change)
        return refused();
    // Only the column range of the selection counts; its rows are ignored, which is why clipToData
    // is not used here.
    return applyMillimetres(Text, std::max(Selection.Left, 1),
                            std::min(Selection.Right, Grid.ColCount() - 1),
                            [&](int c, double mm) { Grid.SetColWidthMM(change.Write(), c, mm); });
}

TCommandResult ApplyRowHeightText(THalvoniGrid &Grid, const TGridRect &Selection,
                                  const QString &Text)
{
    const THalvoniGridChange change(Grid, u"Zeilenhöhe");
    if (!change)
        return refused();
    return applyMillimetres(Text, std::max(Selection.Top, 1),
                            std::min(Selection.Bottom, Grid.RowCount() - 1),
                            [&](int r, double mm) { Grid.SetRowHeightMM(change.Write(), r, mm); });
}

// ---- frames -----------------------------------------------------------------------------------

TCommandResult ApplyFrameButton(THalvoniGrid &Grid, const TGridRect &Selection, TFrameSide Side,
                                int StyleItem, bool Down)
{
    const THalvoniGridChange change(Grid, u"Feldrahmen");
    if (!change)
        return refused();
    TCommandResult result;
    TGridRect s;
    // A cursor outside the data cells, or a selection with none, is no error: the empty result
    // goes back without a beep.
    if (Grid.Col() < 1 || Grid.Row() < 1 || !clipToData(Grid, Selection, s))
        return result;
    // One value serves every edge drawn below. Releasing the button makes it 0, so the same loops
    // that set frames also remove them.
    const int v = FrameStyleValue(StyleItem, Down);
    const auto top = [&] {
        for (int c = s.Left; c <= s.Right; ++c)
            Grid.SetFrameTop(change.Write(), c, s.Top, v);
    };
    const auto right = [&] {
        for (int r = s.Top; r <= s.Bottom; ++r)
            Grid.SetFrameRight(change.Write(), s.Right, r, v);
    };
    const auto bottom = [&] {
        for (int c = s.Left; c <= s.Right; ++c)
            Grid.SetFrameBottom(change.Write(), c, s.Bottom, v);
    };
    const auto left = [&] {
        for (int r = s.Top; r <= s.Bottom; ++r)
            Grid.SetFrameLeft(change.Write(), s.Left, r, v);
    };
    // An inner line is stored as the right frame of the cell before it, so the last column is left
    // out: for columns 2..4 the lines are set on 2 and 3. A selection one column wide has no inner
    // vertical line.
    const auto innerV = [&] {
        for (int c = s.Left; c < s.Right; ++c)
            for (int r = s.Top; r <= s.Bottom; ++r)
                Grid.SetFrameRight(change.Write(), c, r, v);
    };
    // The same for horizontal lines, stored as bottom frames of every row but the last.
    const auto innerH = [&] {
        for (int r = s.Top; r < s.Bottom; ++r)
            for (int c = s.Left; c <= s.Right; ++c)
                Grid.SetFrameBottom(change.Write(), c, r, v);
    };
    switch (Side) {
    case fsTop:
        top();
        break;
    case fsRight:
        right();
        break;
    case fsBottom:
        bottom();
        break;
    case fsLeft:
        left();
        break;
    case fsRect:
        top();
        right();
        bottom();
        left();
        break;
    case fsInnerV:
        innerV();
        break;
    case fsInnerH:
        innerH();
        break;
    case fsInside:
        innerV();
        innerH();
        break;
    }
    Grid.SetChanged(true);
    result.Changed = true;
    return result;
}

// ---- columns ------------------------------------------------------------------------------------

QString ColumnClassOfTag(int Tag)
{
    // Tag 1 is the first entry. ColumnMenuCaptionOfTag uses the same order, so a new kind must go
    // to the same place in both lists, and the upper bound 9 must grow with them.
    static const std::array<const char *, 9> classes{
        "TPersColObjGroup",      "TPersColObjRange", "TPersColObjCalc",
        "TPersColObjPercent",    "TPersColObjLine",  "TPersColObjFF",
        "TPersColObjPersonInfo", "TPersColObjPlan",  "TPersColObjFormula"};
    return Tag >= 1 && Tag <= 9 ? QString::fromLatin1(classes[size_t(Tag - 1)]) : QString();
}

QString ColumnMenuCaptionOfTag(int Tag)
{
    static const std::array<const char16_t *, 9> captions{
        u"&Gruppenbereich",    u"&Periodenbereich", u"&Differenz",
        u"P&rozentangaben",    u"&Trennlinie",      u"&Seitenwechsel",
        u"&Arbeitnehmer-Info", u"Plan&kosten",      u"&Formel"};
    return Tag >= 1 && Tag <= 9 ? QString::fromUtf16(captions[size_t(Tag - 1)]) : QString();
}

TCommandResult InsertColumnCommand(THalvoniGrid &Grid, int Tag)
{
    const THalvoniGridChange change(Grid, u"Spalte einfügen");
    if (!change)
        return refused();
    const QString className = ColumnClassOfTag(Tag);
    // Checked before the rows are cleared, so an unknown tag or a class the grid cannot create
    // costs the user no data.
    if (className.isEmpty() || !FindPersColObjectClass(className))
        return beep();
    Grid.DeleteAllRows(change.Write(), false);
    Grid.AddColumn(change.Write(), className);
    TCommandResult r;
    r.DataStale = true;
    r.Changed = true;
    return r;
}

QString DeleteColumnsQuestion()
{
    return u"Wollen Sie die markierten Spalten löschen?"_s;
}

TCommandResult DeleteColumnsCommand(THalvoniGrid &Grid, const TGridRect &Selection,
                                    const std::function<bool(const QString &)> &Confirm)
{
    const THalvoniGridChange change(Grid, u"Spalte löschen");
    if (!change)
        return refused();
    const int lastRow = Grid.RowCount() - 1;
    // Whole columns means from row 1 or above down to the last row. In a grid of 20 rows, columns
    // 2..3 with rows 1..19 qualify; with rows 1..18 the current column alone becomes the target.
    const bool wholeColumns = Selection.Left >= 1 && Selection.Top <= 1 &&
                              Selection.Bottom == lastRow && Selection.Right >= Selection.Left;
    TGridRect target = Selection;
    if (!wholeColumns) {
        const int col = Grid.Col();
        if (!Grid.GetColObject(col))
            return beep();
        target = TGridRect{col, 1, col, lastRow};
    }
    // Set before the question, so that the user sees which columns are meant, and because
    // DeleteSelectedColumns takes no range and works from the selection.
    Grid.SetSelection(target);
    TCommandResult r;
    r.Changed = true;
    // A missing Confirm counts as no. After a no the rows and columns still stand, so DataStale
    // stays false, while the new selection remains.
    if (!Confirm || !Confirm(DeleteColumnsQuestion()))
        return r;
    Grid.DeleteSelectedColumns(change.Write());
    Grid.DeleteAllRows(change.Write(), false);
    r.DataStale = true;
    return r;
}

namespace WorksheetCommandsDetail {

// The last column of the front area, which holds group and employee-information columns in mixed
// order. Both move commands use it as the border that no column may cross.
int lastAreaColumn(const THalvoniGrid &grid)
{
    return std::max(grid.LastColumnOfClass(kGroupClassName),
                    grid.LastColumnOfClass(kPersonInfoClassName));
}

// Moves the current column and lets the cursor follow it, so that repeated commands keep moving
// the same column. Column and row are read before the move and the row is set again afterwards.
// The target is not checked here; the callers do that.
TCommandResult moveCurrent(const THalvoniGridWrite &write, int to)
{
    THalvoniGrid &grid = write.Grid();
    const int from = grid.Col();
    const int row = grid.Row();
    grid.MoveColumn(write, from, to);
    grid.SetCol(to);
    grid.SetRow(row);
    grid.SetChanged(true);
    TCommandResult r;
    r.Changed = true;
    return r;
}

} // namespace WorksheetCommandsDetail

TCommandResult MoveColumnLeft(THalvoniGrid &Grid)
{
    const THalvoniGridChange change(Grid, u"Spalte nach links verschieben");
    if (!change)
        return refused();
    const int col = Grid.Col();
    const TPersColObject *column = Grid.GetColObject(col);
    if (!column)
        return beep();
    // With the front area ending at column 3, a range column in 4 must stay, because 4 > 4 is
    // false, while one in 5 may go to 4. Columns of the front area can go down to column 1.
    const bool mayMove = isGroupOrInfo(column) ? col > 1 : col > lastAreaColumn(Grid) + 1;
    return mayMove ? moveCurrent(change.Write(), col - 1) : beep();
}

TCommandResult MoveColumnRight(THalvoniGrid &Grid)
{
    const THalvoniGridChange change(Grid, u"Spalte nach rechts verschieben");
    if (!change)
        return refused();
    const int col = Grid.Col();
    const TPersColObject *column = Grid.GetColObject(col);
    if (!column)
        return beep();
    // The mirror case: a front column stops at the area's last column, the others at the last
    // column of the grid.
    const bool mayMove =
        isGroupOrInfo(column) ? col < lastAreaColumn(Grid) : col < Grid.ColCount() - 1;
    return mayMove ? moveCurrent(change.Write(), col + 1) : beep();
}

TCommandResult ColumnBlockMovedCommand(THalvoniGrid &Grid, int Left, int Right, int Target)
{
    const THalvoniGridChange change(Grid, u"Spalte verschieben");
    if (!change)
        return refused();
    TCommandResult r;
    // A target inside the block means that nothing moved, so the rows and the data stay valid.
    if (Left > Right || (Target >= Left && Target <= Right))
        return r;
    // where the block and the columns it passed stand now
    const int width = Right - Left;
    // Width is one less than the number of columns. Moving 5..6 to target 2 puts the block at 2..3
    // and the passed columns at 4..6. Moving 2..3 to target 6 puts it at 5..6 and the passed ones
    // at 2..4. The grid has already moved them, so the lookups below need these new places.
    const int first = Target < Left ? Target : Target - width;
    const int last = first + width;
    const int passedFirst = Target < Left ? last + 1 : Left;
    const int passedLast = Target < Left ? Right : first - 1;
    const auto anyGroup = [&](int from, int to) {
        for (int c = from; c <= to; ++c) {
            const TPersColObject *column = Grid.GetColObject(c);
            if (column && column->ColumnType() == ctGroup)
                return true;
        }
        return false;
    };
    Grid.SetChanged(true);
    r.Changed = true;
    if (anyGroup(first, last) || anyGroup(passedFirst, passedLast)) {
        Grid.DeleteAllRows(change.Write(), false);
        r.DataStale = true;
    }
    return r;
}

TCommandResult PrepareColumnPaste(THalvoniGrid &Grid)
{
    const THalvoniGridChange change(Grid, u"Einfügen");
    if (!change)
        return refused();
    // the clipboard may hold copied lines, which are not pasted as columns
    const auto &copies = Grid.ClipboardList();
    // On an empty list none_of is true as well, so one test covers both an empty clipboard and one
    // that holds only lines.
    if (std::none_of(copies.begin(), copies.end(), [](const std::unique_ptr<QObject> &copy) {
            return qobject_cast<const TPersColObject *>(copy.get()) != nullptr;
        }))
        return beep();
    Grid.DeleteAllRows(change.Write(), false);
    TCommandResult r;
    r.DataStale = true;
    r.Changed = true;
    return r;
}

// ---- views ------------------------------------------------------------------------------------

bool SetOutlineView(THalvoniGrid &Grid, bool Outline)
{
    // The return value says only whether the change was allowed, not whether the view differs from
    // before.
    const THalvoniGridChange change(Grid, u"Darstellung");
    if (!change)
        return false;
    Grid.SetShowOutline(change.Write(), Outline);
    return true;
}

TOutlineButtons OutlineButtons(const THalvoniGrid &Grid)
{
    TOutlineButtons b;
    b.OutlineDefault = Grid.ShowOutline();
    b.TableChecked = !Grid.ShowOutline();
    b.ButtonImageItem = Grid.ShowOutline() ? 0 : 1;
    return b;
}

bool ApplyFixWindow(THalvoniGrid &Grid, bool ButtonDown)
{
    const THalvoniGridChange change(Grid, u"Fenster fixieren");
    if (!change)
        return Grid.FixWindow();
    // The 1 added to the margin counts the heading column or row 0. With 6 columns a margin of 2
    // fixes 3 and a margin of 9 is held at 5. The inner max keeps the upper bound at 1 or more,
    // since std::clamp is undefined when its bounds are reversed.
    if (ButtonDown) {
        Grid.SetFixedCols(
            std::clamp(Grid.LeftMarginLines() + 1, 1, std::max(Grid.ColCount() - 1, 1)));
        Grid.SetFixedRows(std::clamp(Grid.HeaderLines() + 1, 1, std::max(Grid.RowCount() - 1, 1)));
    } else {
        Grid.SetFixedCols(1);
        Grid.SetFixedRows(1);
    }
    // When both counts come out as 1, only the headings are fixed, as in the released state, so
    // the button goes back up.
    const bool down = ButtonDown && !(Grid.FixedCols() == 1 && Grid.FixedRows() == 1);
    Grid.SetFixWindow(change.Write(), down);
    return down;
}

// ---- period columns ---------------------------------------------------------------------------

TCommandResult SplitPeriodColumn(THalvoniGrid &Grid)
{
    const THalvoniGridChange change(Grid, u"Periodenspalte auflösen");
    if (!change)
        return refused();
    TCommandResult r;
    const int col = Grid.Col();
    TPersColObject *column = Grid.GetColObject(col);
    // The exact class test is what makes the static_cast below valid; it also turns away a null
    // column.
    if (!isClass(column, "TPersColObjRange")) {
        r.Message = u"Die angewählte Spalte ist keine Periodenspalte!"_s;
        return r;
    }
    auto *source = static_cast<TPersColObjRange *>(column);
    const int from = source->PeriodFromCalc();
    const int to = source->PeriodToCalc();
    if (from == to) {
        r.Message =
            u"Die Spalte umfaßt nur einen Monat, ein weiteres Aufgliedern ist nicht möglich!"_s;
        return r;
    }
    // Must come before the rows are cleared. The loop steps by calendar month and compares plain
    // numbers, so it needs real months in rising order; a reversed range would clear the rows and
    // add no column.
    if (!validPeriod(from) || !validPeriod(to) || from > to) {
        r.Message = u"Der Zeitraum der Spalte (%1 bis %2) ist ungültig, ein Aufgliedern ist "
                    u"nicht möglich!"_s.arg(PeriodToStr12(from), PeriodToStr12(to));
        r.MessageType = mtError;
        return r;
    }
    Grid.DeleteAllRows(change.Write(), false);
    // Runs backwards from the last month; yyyymm values compare correctly across a year change.
    // For 202311..202402 it adds 202402, 202401, 202312 and 202311. The split column itself is
    // kept.
    for (int month = to; month >= from; month = IncPeriod12(month, -1)) {
        // the current column is the split one, or the month added last: each new column
        // goes before it, so the months end up in order
        const int added = Grid.AddColumn(change.Write(), u"TPersColObjRange"_s);
        auto *target = qobject_cast<TPersColObjRange *>(Grid.GetColObject(added));
        if (!target)
            break;
        // Copies the settings of the split column first; the period, caption and name set below
        // must come after it or they would be overwritten.
        target->Assign(*source);
        const QString caption =
            u"%1.%2"_s.arg(month % 100, 2, 10, QChar(u'0')).arg(month / 100, 4, 10, QChar(u'0'));
        // Both ends get the same month, and the dynamic flags and offsets taken over from the
        // source are reset, so the column stays fixed on this month. For 202403 the caption is
        // "03.2024".
        target->SetPeriodFrom(month);
        target->SetPeriodTo(month);
        target->SetPeriodFromDynamic(false);
        target->SetPeriodToDynamic(false);
        target->SetPeriodFromMonthOffset(0);
        target->SetPeriodToMonthOffset(0);
        target->SetCaption(caption);
        // not SetColumnName: the references to the split column stay with it
        target->TakeColumnName(caption);
        // Another column may already bear this month as its name, for example from an earlier
        // split; the new column then gets a distinct one.
        if (Grid.FindOtherColumnByName(added, caption) >= 0)
            Grid.SetDistinctColumnName(change.Write(), added);
        Grid.RefreshColumnHeader(change.Write(), added);
    }
    r.DataStale = true;
    r.Changed = true;
    return r;
}

QList<int> FixedPeriodYears(const THalvoniGrid &Grid)
{
    QList<int> years;
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const auto *range = qobject_cast<const TPersColObjRange *>(Grid.GetColObject(c));
        if (!range)
            continue;
        // The two ends are looked at separately, since a column can have one fixed and one dynamic
        // end. Dividing by 100 leaves the year: 202403 gives 2024.
        if (!range->PeriodFromDynamic())
            years.append(range->PeriodFrom() / 100);
        if (!range->PeriodToDynamic())
            years.append(range->PeriodTo() / 100);
    }
    // The sort has to come first, because std::unique drops only neighbouring duplicates.
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return years;
}

TChangeYearResult ReplacePeriodYear(THalvoniGrid &Grid, int OldYear, int NewYear)
{
    TChangeYearResult result;
    const THalvoniGridChange change(Grid, u"Jahre ersetzen");
    if (!change) {
        result.Refused = true;
        return result;
    }
    for (int c = 1; c < Grid.ColCount(); ++c) {
        auto *range = qobject_cast<TPersColObjRange *>(Grid.GetColObject(c));
        if (!range)
            continue;
        bool touched = false;
        // Each end is replaced on its own and the month is kept: 202403 with the new year 2025
        // becomes 202503. Changed counts ends, not columns, so one column can add two.
        if (!range->PeriodFromDynamic() && range->PeriodFrom() / 100 == OldYear) {
            range->SetPeriodFrom(NewYear * 100 + range->PeriodFrom() % 100);
            ++result.Changed;
            touched = true;
        }
        if (!range->PeriodToDynamic() && range->PeriodTo() / 100 == OldYear) {
            range->SetPeriodTo(NewYear * 100 + range->PeriodTo() % 100);
            ++result.Changed;
            touched = true;
        }
        // Happens when only one end lies in the old year: for 202211..202302, replacing 2022 by
        // 2024 gives 202411..202302. The change is kept and the column is only named in the
        // message. Columns this call did not touch are not listed, even if their range is
        // reversed.
        if (touched && range->PeriodFromCalc() > range->PeriodToCalc())
            result.InvertedColumns.append(range->ColumnName());
        Grid.RefreshColumnHeader(change.Write(), c);
    }
    if (result.Changed > 0)
        Grid.SetChanged(true);
    // The message is built even when no period matched, and then reports 0; only a refused call
    // returns without one.
    result.Message = u"Es wurde bei "_s + QString::number(result.Changed) +
                     u" Periodenangaben das Jahr erfolgreich von "_s + QString::number(OldYear) +
                     u" auf "_s + QString::number(NewYear) + u" geändert!"_s;
    if (!result.InvertedColumns.isEmpty())
        result.Message += u"\r\n\r\nBei diesen Spalten liegt der Beginn jetzt nach dem Ende: "_s +
                          result.InvertedColumns.join(u", "_s);
    return result;
}

} // namespace HalvoniCommands
