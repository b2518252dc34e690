#pragma once

// TframeHalvoniFilter: the group box "Allgemeiner Filter" with the filter grid, the row
// buttons on the left (add, edit, duplicate, delete) and on top the summary, open and save
// buttons with the name of the filter file. The main window and the new-report wizard each
// carry one; a host may call the button handlers from buttons of its own.
//
// The frame installs the field picker and the condition editor on its grid view. Every
// change of the filter through the frame emits DataStale (the report's data no longer match
// the filter).

#include <QtWidgets/QGroupBox>

#include <functional>

class QLabel;
class QToolButton;
class TFilterGrid;
class TFilterGridView;
class TFilterGridWrite;

class TframeHalvoniFilter : public QGroupBox
{
    Q_OBJECT
public:
    // Grid: the filter the frame edits (not owned, must outlive the frame); nullptr: the frame
    // keeps a filter of its own.
    explicit TframeHalvoniFilter(QWidget *parent = nullptr, TFilterGrid *Grid = nullptr);
    ~TframeHalvoniFilter() override;

    TFilterGrid *Grid() const { return fGrid; }
    TFilterGridView *View() const { return fView; }

    // The delete button is enabled exactly when there is more than one condition row.
    void UpdateButtons();
    // Both take the token of an open change of the frame's grid (Write).
    // After the grid's cells were replaced: rebuild the grid, then the buttons.
    void RebuildGrid(const TFilterGridWrite &Write);
    // An empty filter, file label "unbenannt".
    void ClearFilter(const TFilterGridWrite &Write);

    // The buttons' handlers (errors are shown, not raised).
    void sbAddFilterRowClick();
    void sbEditFilterRowClick();
    void sbCopyAndPasteFilterClick();
    void sbDelFilterRowClick();
    void sbFilterInfoClick();
    void sbOpenFilterClick();
    void sbSaveFilterClick();

Q_SIGNALS:
    void DataStale();

private:
    // Runs the command Name (its errors shown) inside one change of the filter, whose token
    // Body gets: while the evaluation of the filter's report (TFilterGrid::ReportGrid, whose
    // date and bases the value picker also uses) runs, it is refused and the report's status
    // line says why. A command that only reads is refused then too: the run reads the filter.
    void runCommand(const QString &Name, const std::function<void(const TFilterGridWrite &)> &Body);

    TFilterGrid *fGrid;
    TFilterGridView *fView;
    QLabel *lbFilter;
    QToolButton *sbDelFilterRow;
};
