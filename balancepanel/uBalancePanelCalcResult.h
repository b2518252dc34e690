#pragma once

// What one calculation of the balance worksheet (TBalanceGrid::UpdateGridData) comes to, as
// a value: the engine shows nothing itself, the host shows the texts (BalanceCalcMessages)
// and asks about a sign conflict (BalanceSignWarningText) before it starts a run.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class TBalanceCalcOutcome {
    Completed, // every step ran; the rows and columns are current
    Cancelled, // stopped on request; the rows not reached stay not current
    NotReady,  // a column is not ready (NotReadyColumns); no cell changed
    Skipped,   // the calculation is locked for the report, or one is running: nothing happened
};

// A column that cannot be calculated, and why (its GetErrorText).
struct TBalanceColumnNotReady
{
    int Col = 0;
    QString Text;
    bool operator==(const TBalanceColumnNotReady &) const = default;
};

// A balance row with a reversed sign beside profit and loss rows: the profit and loss rows
// then sum the reversed values. Empty: no conflict (one side alone is none).
struct TBalanceSignConflict
{
    QList<int> ChangedSignRows; // summed balance rows with ChangeSign
    QList<int> ProfitLossRows;  // ptLoss and ptCapitalLoss rows
    bool IsEmpty() const { return ChangedSignRows.isEmpty(); }
};

// Columns that read each other, directly or through others (X = {Y} + 1 beside Y = {X} * 2):
// none of them can be computed, so their value cells have no value and error code 20, as a
// formula row that did not settle. Text: the German message naming them.
struct TBalanceColumnCircle
{
    QList<int> Cols;
    QString Text;
    bool operator==(const TBalanceColumnCircle &) const = default;
};

struct TBalanceCalcResult
{
    TBalanceCalcOutcome Outcome = TBalanceCalcOutcome::Skipped;
    QList<TBalanceColumnNotReady> NotReadyColumns;
    // One message per data source that failed, each once; their cells carry
    // CellErrorFailedValue. The automatic second run's are added to the first's.
    QStringList FailedSources;
    // The circles of columns the run found, each once.
    QList<TBalanceColumnCircle> Circles;
    // The sheet's sign conflict as the run found it.
    TBalanceSignConflict SignConflict;
};

// The host's error messages of a result, in the order they are shown (each one error box with
// OK): the columns not ready (each text with CR LF after it), the circles of columns (one
// box, a line each), then the failed sources (one box, separated by an empty line). Empty:
// nothing to say.
QStringList BalanceCalcMessages(const TBalanceCalcResult &Result);

// The warning asked before a calculation of a sheet with a sign conflict (OK and Ignore).
QString BalanceSignWarningText();
