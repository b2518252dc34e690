// The calculation of the balance worksheet (TBalanceGrid::UpdateGridData).
//
// The values come from three sources that depend on each other: the column objects read
// the accounting data per row; the special rows (profit and loss, sums) follow from other
// rows; formulas name other columns (formula columns) or other rows (formula rows). So the
// run goes in a fixed order, each step finding what it needs already computed:
//   column check   every column ready, else the result names them and nothing changes
//   I              manual columns: their texts become values
//   Ia             the columns' values of every row (the queries)
//   II             profit and loss rows from the balance of the balance rows
//   then, per level of columns (below), for the columns of that level:
//   III            formula columns, row by row
//   IV             per column: formula rows that name rows above them, and the sum rows
//   III repeated   formula columns on the sum rows
//   V              per column: formula rows again, up to 10 passes, until nothing they read
//                  is undefined or changed any more; the sum rows are walked again in each
//                  pass, since they add formula rows that settle only here (and formula rows
//                  read them); formula columns without sums come last and evaluate their
//                  formula on the sum rows again first, over the settled sums
//   VI             column arithmetic, then its profit and loss rows and its sum rows from
//                  its new cells
//   VII            percent columns (they read finished values)
// Formula, difference and percent columns read other columns (TBalanceGrid::ColumnsReadBy):
// a column's level is one above the highest level of the columns it reads, level 0 holds
// the columns that read none (the data columns, whose formula rows and sums so settle
// before any column reads them). So a column finds what it reads finished wherever it
// stands, and a sheet's values do not depend on the order of its columns. Columns that read
// each other (a circle) are in no level: their value cells get no value and code 20, as a
// formula row that did not settle, and the result names them.
// A total always equals the rows it walks as they are shown at the end of the run. A sheet
// with NotSummed rows is computed once more (asking no column again), since rows excluded
// from sums change what earlier steps read.
//
// The evaluator reports a run fault by raising; here a fault is a cell without a value with
// an error code, so ApplyEvaluation turns the raise into NaN with the evaluator's code. An
// evaluation that read an undefined variable (error 20) keeps that code in its cell, without
// a value, so that the next pass of step V evaluates it again and the rows reading it see
// it as undefined: that is how the passes settle. What has not settled after the last pass
// keeps code 20 and no value.
//
// A cell without a value that carries an error's mark (a circle, a formula that failed or
// did not settle, a column not found, data that could not be read) is no number: whatever
// reads it (a formula through its variable, a difference or percent cell, a sum, a profit
// and loss row, a percent cell relating to it) has no value either and passes the mark on,
// so that no number is made from nothing. A sum or a profit and loss row takes the mark of
// a cell whose data failed before any other, else that of the first marked cell it reads.
//
// A level's formula columns are compiled once, each over a variable list of its own that
// holds the grid's variables and one per column its formula reads: a row fills only those,
// each read cell once, so a chain of formula columns costs about what the same columns cost
// side by side.
//
// A column that cannot read its data (a failing query) reports its message to the error
// sink of the balance queries and raises EBalanceQueryError (uSarveloVarG): the run collects
// the messages, the cell carries CellErrorFailedValue instead of a value that looks valid,
// sums, profit and loss rows and formulas over it carry the same code, and the run's result
// names each failed source once.

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "expression/Evaluate.h"
#include "expression/uExecFunc.h"
#include "expression/uVariables.h"
#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "foundation/uWindows.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QHash>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int MaxDependentPasses = 10;

// Rows whose cells hold texts (or values the calculation forms itself), not column data.
bool isTextRow(TRowType type)
{
    return IsTextRowType(type) || IsFormedRowType(type);
}

// The step traces are built only while someone reads them.
void traceStep(const char16_t *text)
{
    if (TraceKindWanted(tkOther))
        TraceMsg(tkOther, 3, u"TBalanceGrid.UpdateGridData(): "_s + QString::fromUtf16(text));
}

QString braced(const QString &name)
{
    return u'{' + name + u'}';
}

// The name as the variable list compares it (a-z without regard to case).
QString foldedName(const QString &name)
{
    QString folded = name;
    for (QChar &ch : folded)
        if (ch.unicode() >= u'A' && ch.unicode() <= u'Z')
            ch = QChar(char16_t(ch.unicode() + 32));
    return folded;
}

// The "{name}"s a formula contains, folded, each once.
QStringList bracedNames(const QString &formula)
{
    QStringList names;
    for (qsizetype open = formula.indexOf(u'{'); open >= 0;
         open = formula.indexOf(u'{', open + 1)) {
        const qsizetype close = formula.indexOf(u'}', open);
        if (close < 0)
            break;
        names << foldedName(formula.mid(open, close - open + 1));
    }
    names.removeDuplicates();
    return names;
}

// The columns a step works on: all of them, or those of the set.
bool included(const QSet<int> *only, int c)
{
    return !only || only->contains(c);
}

// Where a run asks whether to stop and the user said so: it ends the run there (no
// std::exception, so that no catch of a column's failure takes it).
struct TRunStopped
{
};

// What the window of a run names as the step under way.
const QString SnapshotText = u"Sichere den Stand für Rückgängig..."_s;
const QString ManualText = u"Berechne manuelle Spalten..."_s;
const QString QueriesText = u"Lese die Daten..."_s;
const QString ProfitLossText = u"Berechne Gewinn- und Verlustzeilen..."_s;
const QString FormulaColumnsText = u"Berechne Formelspalten..."_s;
const QString IndependentText = u"Berechne Formelzeilen und Summen..."_s;
const QString FormulaSumsText = u"Berechne Summen der Formelspalten..."_s;
const QString DependentText = u"Berechne abhängige Formelzeilen..."_s;
const QString DifferenceText = u"Berechne Differenzspalten..."_s;
const QString PercentText = u"Berechne Prozentspalten..."_s;

// What a cell of a data column read from the data source counts in the run's work, against a
// cell computed: the statement behind it costs many times more.
constexpr int ReadCellWork = 20;

// The work of a cell the reading step passes in a row that is read.
int readWork(const TColObject *col)
{
    return col && col->DataColumn() ? ReadCellWork : 1;
}

// The progress display of one run, from before its undo snapshot to its end, finished on
// every way out. Every step tells the cells it has done (Worked): the bar shows them as their
// share of the whole work, and between cells the run lets events through and asks whether to
// stop. So that a sheet of many cheap cells does not spend its time there, it asks only every
// so many cells, as many as take a few milliseconds (fewer where cells are slow; the count
// starts at one with each step, which may be the slow one). What runs meanwhile (the display
// itself, the events processed) finds the grid calculating: a change it asks for is refused
// (TBalanceChangeScope). Every "now" is the platform clock's.
class TCalcProgress
{
public:
    static constexpr int Steps = 1000;

    TCalcProgress(TBalanceGrid &grid, const TBalanceErrorCollector &collector)
        : fGrid(grid), fCollector(collector), fStartedAt(TickCount())
    {
        fSink = grid.Host().CreateProgress(TBalanceProgressKind::Calculation);
        if (fSink) {
            // the run stops where it asks Cancelled
            fSink->AllowCancel();
            fSink->Start(Steps, u"Berechnung läuft..."_s);
        }
    }
    ~TCalcProgress()
    {
        endWait();
        if (fSink)
            fSink->Finish();
    }
    TCalcProgress(const TCalcProgress &) = delete;
    TCalcProgress &operator=(const TCalcProgress &) = delete;

    // The whole work of the run, in cells (calculationWork).
    void SetWork(qint64 total)
    {
        fTotal = std::max<qint64>(total, 1);
        fMaxGrain = std::max<qint64>(fTotal / Steps, 1);
    }
    // A step begins: the display names it, and the step's first cell asks.
    void Begin(const QString &text)
    {
        fText = text;
        fGrain = 1;
        fNextCheck = fDone;
    }
    // Cells done; raises TRunStopped where the run is to stop.
    void Worked(qint64 cells)
    {
        fDone += cells;
        if (fDone >= fNextCheck)
            check();
    }
    // Between the rows of a long statement, where no cell is done: as a cell that asks, at
    // most every few milliseconds; raises TRunStopped where the run is to stop.
    void Poll()
    {
        const qint64 now = TickCount();
        if (fCheckedAt >= 0 && now >= fCheckedAt && now - fCheckedAt < 8)
            return;
        endWait();
        fCheckedAt = now;
        show();
        letEventsThrough(now);
        if (stopAsked())
            throw TRunStopped();
    }
    // A statement of the run waits for a lock of the database (TDatabaseLockWait): once the
    // run has lasted as long as a display waits to show, the program's wait display says so;
    // the user's stop gives the wait up (false).
    bool LockWaitTurn()
    {
        const qint64 now = TickCount();
        if (!fWait && now - fStartedAt >= Platform::ProgressShowDelayMs) {
            fWait = Platform::CreateProgressSink(Platform::TProgressDisplay::DatabaseWait);
            if (fWait)
                fWait->SetStatus(TDatabaseWait::Text(u"Der Bericht wird berechnet"_s));
        }
        show();
        letEventsThrough(now);
        // the cell after the statement asks again, and the wait display goes there
        fNextCheck = fDone;
        return !stopAsked();
    }
    // The messages of the failed sources collected before the user stopped the run (all of
    // them when he did not): a statement given up by the stop is no failure.
    QStringList FailedSources() const
    {
        return fStopAt < 0 ? fCollector.Messages() : fCollector.Messages().mid(0, fStopAt);
    }

private:
    void check()
    {
        endWait();
        const qint64 now = TickCount();
        if (fCheckedAt >= 0) {
            const qint64 since = now - fCheckedAt;
            if (since >= 0 && since < 4)
                fGrain = std::min(fGrain * 2, fMaxGrain);
            else if (since > 16 || since < 0)
                fGrain = std::max<qint64>(fGrain / 2, 1);
        }
        fCheckedAt = now;
        fNextCheck = fDone + fGrain;
        show();
        letEventsThrough(now);
        if (stopAsked())
            throw TRunStopped();
    }
    // the bar at the share done, and the step's name
    void show()
    {
        if (!fSink)
            return;
        const int position = int(std::min<qint64>(fDone * Steps / fTotal, Steps));
        if (fText != fShownText) {
            fShownText = fText;
            fPosition = position;
            fSink->SetPosition(position, fText);
        } else if (position > fPosition) {
            fSink->Step(position - fPosition);
            fPosition = position;
        }
    }
    // The application processes pending events at most every 25 ms. The user's keys and
    // clicks are left out (a command run now would change the rows the run holds), but for
    // those of a display that takes them itself: a pass that leaves input out drops it here,
    // the display's cancel too.
    void letEventsThrough(qint64 now)
    {
        if (fEventsAt >= 0 && now >= fEventsAt && now - fEventsAt < 25)
            return;
        fEventsAt = now;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(fSink && fSink->TakesInput()
                                                ? QEventLoop::AllEvents
                                                : QEventLoop::ExcludeUserInputEvents);
    }
    // The display's cancel goes the grid's one way; true when the run was asked to stop.
    bool stopAsked()
    {
        if (fSink && fSink->Cancelled())
            fGrid.CancelCalculation();
        if (!fGrid.CalculationCancelled())
            return false;
        if (fStopAt < 0)
            fStopAt = fCollector.Messages().size();
        return true;
    }
    void endWait()
    {
        if (!fWait)
            return;
        fWait->Finish();
        fWait.reset();
    }

    TBalanceGrid &fGrid;
    const TBalanceErrorCollector &fCollector;
    std::unique_ptr<Platform::IProgressSink> fSink;
    std::unique_ptr<Platform::IProgressSink> fWait;
    const qint64 fStartedAt;
    qint64 fTotal = 1;
    qint64 fDone = 0;
    // the next check at fNextCheck cells, fGrain cells after the last one (at most a step of
    // the bar)
    qint64 fNextCheck = 0;
    qint64 fGrain = 1;
    qint64 fMaxGrain = 1;
    qint64 fCheckedAt = -1;
    qint64 fEventsAt = -1;
    QString fText;
    QString fShownText;
    int fPosition = 0;
    qsizetype fStopAt = -1;
};

// The mark a value formed from several cells passes on: that of a cell whose data could not
// be read before any other, else that of the first cell without a value that carries one.
struct TReadMark
{
    int Code = 0;
    void Add(int mark)
    {
        if (mark != 0 && Code != CellErrorFailedValue &&
            (Code == 0 || mark == CellErrorFailedValue))
            Code = mark;
    }
    explicit operator bool() const { return Code != 0; }
};

// One run of the calculation over a grid: it writes through the change the run opened.
class TBalanceCalc
{
public:
    TBalanceCalc(TBalanceGrid &grid, const TBalanceChange &change, bool onlyChanged,
                 TCalcProgress &progress)
        : g(grid), ch(change), fOnlyChanged(onlyChanged), fProgress(progress)
    {}

    // Raises TRunStopped where the user stopped it.
    void Run();
    // The circles of columns the run found.
    const QList<TBalanceColumnCircle> &Circles() const { return fCircles; }

private:
    TRowObject *row(int r) { return g.GetRowObject(r); }
    TColObject *column(int c) { return g.GetColObject(c); }
    TRowType rowType(int r)
    {
        const TRowObject *object = row(r);
        return object ? object->PanelType() : ptSpace;
    }
    bool failed(int c, int r) const { return g.GetCellError(c, r) == CellErrorFailedValue; }
    // A value the calculation formed itself: the value and its text; a NaN leaves the text
    // empty.
    void storeValue(int c, int r, double value)
    {
        g.SetCellError(ch, c, r, 0);
        g.SetCellValueShown(ch, c, r, value);
    }
    // A value formed from cells of which some could not be read (the text emptied first: the
    // value's old text is not kept for it).
    void storeFailed(int c, int r) { storeMarked(c, r, CellErrorFailedValue); }
    // No value, and the mark of what it was formed from.
    void storeMarked(int c, int r, int mark)
    {
        g.SetCells(ch, c, r, QString());
        g.SetCellValue(ch, c, r, NaN);
        g.SetCellError(ch, c, r, mark);
    }
    void clearValue(int c, int r)
    {
        if (!g.GetCellObject(c, r)->HasValue)
            return;
        if (TCellObject *cell = g.EditCellObject(ch, c, r)) {
            cell->HasValue = false;
            g.ReleaseIfDefault(ch, c, r);
        }
    }
    // A statement that failed because the user's stop gave its wait up: its cell keeps what it
    // had, not current like every cell of the stopped run (the run stops at its next cell).
    bool abandoned() const { return g.CalculationCancelled(); }
    // A formula row that did not settle within the passes: no value, code 20.
    void storeUnsettled(int c, int r) { storeMarked(c, r, ExprError::VariableUndefined); }

    // What a cell shows and holds, to see whether an evaluation changed it.
    struct TCellState
    {
        int error = 0;
        bool hasValue = false;
        double value = 0;
        QString text;
        bool operator==(const TCellState &) const = default;
    };
    TCellState cellState(int c, int r) const
    {
        const TCellObject &cell = *g.GetCellObject(c, r);
        return {cell.ErrorCode, cell.HasValue, cell.HasValue ? cell.Value : 0, g.Cells(c, r)};
    }

    void clearErrors();
    void stepManualColumns();
    void stepQueries();
    void queryCell(TColObject &col, int c, int r);
    // fRangeCells := the balance cells of the row that are read together
    void rangeCellsOf(TRowObject &object);
    // The rows' balance cells read with one statement per branch list where it serves.
    void readSheets(TRangeSheets &sheets);
    // The column's GetValue for row r; a percent cell's reference row from the run's index.
    void columnValue(TColObject &col, int c, int r, QString &text)
    {
        if (const auto *percent = qobject_cast<const TColObjPercent *>(&col))
            text = percent->PercentText(r, referenceRow(c, r));
        else
            col.GetValue(row(r), text);
    }
    void stepProfitLoss();
    // The profit and loss rows of column c from its balance rows.
    void profitLossRows(int c);
    // A formula column of a level, compiled once over the variables of what it reads.
    struct TFormulaColumn
    {
        int Col = 0;
        const TColObjCalc2 *Column = nullptr;
        std::unique_ptr<TEvaluate> E;
        // per column its formula reads (ascending): the index into TLevelFormulas::Read and
        // its variable in E's list
        std::vector<std::pair<size_t, TVariable *>> Reads;
    };
    // What the formula columns of one level read of a row, each cell once.
    struct TReadCell
    {
        double Value = 0;
        bool Invalid = false;
    };
    struct TLevelFormulas
    {
        std::vector<TFormulaColumn> Columns;
        // the columns any of them reads, ascending, and what row `Row` gives them
        std::vector<int> Read;
        std::vector<TReadCell> Cells;
        int Row = -1;
    };
    TLevelFormulas levelFormulas(const QSet<int> &level);
    // The variables of the level's formulas from row r (once a row).
    void fillFormulaVariables(TLevelFormulas &formulas, int r);
    // The steps from III on work on every column of their kind, or on those of `only`.
    void stepFormulaColumns(TLevelFormulas &formulas, bool sumRowsOnly);
    // The formula of formula column f on row r.
    void evaluateColumnFormula(TLevelFormulas &formulas, const TFormulaColumn &f, int r);
    void stepIndependent(const QSet<int> *only = nullptr);
    void stepDependent(TLevelFormulas &formulas, const QSet<int> *only = nullptr);
    // The passes of step V over one column.
    void settleColumn(TLevelFormulas &formulas, TEvaluate &E, int c, bool formulaColumn, bool sums);
    void stepColumnArithmetic(const QSet<int> *only = nullptr);
    void stepPercent(const QSet<int> *only = nullptr);
    // The row the bar group of cell (c, r) relates it to (TColObjPercent), -1 when none: each
    // found in one index of the rows by their ids, made once a run (the rows stay where they
    // are while it runs), where a look-up of its own would walk every row.
    int referenceRow(int c, int r)
    {
        const int group = g.GetBarGroup(c, r);
        if (group == 0)
            return -1; // a cell without a bar group relates to no row
        if (!fRowsByID)
            fRowsByID = TRowObject::RowsByObjectID(g);
        return fRowsByID->value(group, -1);
    }
    // The columns in the order of what they read: level 0 those that read no column computed
    // in this run, level n those that read columns below n. The columns of a circle are in no
    // level: their cells are marked here, before any level.
    std::vector<QSet<int>> orderColumns();
    void markCircle(const QList<int> &cols);
    // The mark of a cell without a value (0 for a cell with one, or without a mark): what
    // reads it has no value either.
    int markOf(int c, int r) const
    {
        const TCellObject &cell = *g.GetCellObject(c, r);
        return cell.HasValue ? 0 : cell.ErrorCode;
    }
    bool marked(int c, int r) const { return markOf(c, r) != 0; }

    // The sum of sum row r in column c; Mark takes the marks of the summed cells.
    double sumOfSumRow(int c, int r, TReadMark &mark);
    // Sum row r of column c computed and stored; true when what it holds changed.
    bool storeSum(int c, int r);
    // Appends (or, for a name the grid's variables have, sets) the variable of a named row.
    TVariable *addRowVariable(TVariablenList &vars, const QString &name, double value);
    // Publishing a formula row's result to the variable of its name (steps IV and V): one of
    // the grid's variables (publish), or the row's own.
    // Vars is the list of the walk, Kind the result's kind.
    TVariable *publish(TExpressionResults Kind, TVariablenList &Vars, int c, int r,
                       const QString &name);
    TVariable *publishRow(TExpressionResults Kind, TVariablenList &Vars, int c, int r,
                          const QString &name);
    // The variables formula row i names, as the walk's list Vars holds them now, into F's own
    // list: the formula compiles against them alone, so that no name is looked up in a list
    // of every named row above it.
    void formulaRowVariables(TEvaluate &F, const TVariablenList &Vars, size_t i) const;
    // The row's variable is read by some formula row (the others are left out of the row
    // variables: no formula could see them, and each name would lengthen every look-up).
    bool referenced(const QString &name) const
    {
        return fReferenced.contains(foldedName(braced(name)));
    }

    TBalanceGrid &g;
    const TBalanceChange &ch;
    bool fOnlyChanged;
    TCalcProgress &fProgress;
    // the grid's variable names, folded: a row variable of such a name replaces it
    QHash<QString, int> fGridNames;
    // row variables appended in this list fill, by folded name
    QHash<QString, TVariable *> fRowVariables;
    // the folded "{name}"s the formula rows contain
    QSet<QString> fReferenced;
    // the formula rows and the sum rows in row order; per formula row the folded "{name}"s
    // its formula contains
    std::vector<int> fFormulaRows;
    std::vector<QStringList> fFormulaNames;
    std::vector<int> fSumRows;
    // the profit and loss rows in row order (most sheets have none: nothing to add up then)
    std::vector<int> fLossRows;
    // the balance cells of the row in step Ia, read together
    std::vector<TRangeCell> fRangeCells;
    // per column the columns it reads (TBalanceGrid::ColumnsReadBy)
    std::vector<QList<int>> fReads;
    QList<TBalanceColumnCircle> fCircles;
    std::optional<QHash<int, int>> fRowsByID;
};

void TBalanceCalc::Run()
{
    fGridNames.clear();
    for (int i = 0; i < g.Variables().Count(); ++i)
        fGridNames.insert(foldedName(g.Variables().Items(i)->Name()), i);
    fReferenced.clear();
    fFormulaRows.clear();
    fFormulaNames.clear();
    fSumRows.clear();
    fLossRows.clear();
    for (int r = 1; r < g.RowCount(); ++r) {
        const TRowType type = rowType(r);
        if (type == ptSum)
            fSumRows.push_back(r);
        if (IsResultRowType(type))
            fLossRows.push_back(r);
        if (type != ptCalc)
            continue;
        const QStringList names = bracedNames(row(r)->Accounts());
        for (const QString &name : std::as_const(names))
            fReferenced.insert(name);
        fFormulaRows.push_back(r);
        fFormulaNames.push_back(names);
    }

    fProgress.Begin(ManualText);
    clearErrors();
    stepManualColumns();
    stepQueries();
    stepProfitLoss();
    // steps III to VII once per level, so that a column finds what it reads finished
    for (const QSet<int> &level : orderColumns()) {
        TLevelFormulas formulas = levelFormulas(level);
        stepFormulaColumns(formulas, false);
        stepIndependent(&level);
        stepFormulaColumns(formulas, true);
        stepDependent(formulas, &level);
        stepColumnArithmetic(&level);
        stepPercent(&level);
    }
}

std::vector<QSet<int>> TBalanceCalc::orderColumns()
{
    const int n = g.ColCount();
    fReads.assign(size_t(std::max(n, 0)), {});
    fCircles.clear();
    for (int c = 1; c < n; ++c)
        fReads[size_t(c)] = g.ColumnsReadBy(c);
    // reach[c][d]: column c reads d, directly or through others; a column that reaches itself
    // stands in a circle
    std::vector<std::vector<char>> reach(size_t(std::max(n, 0)));
    for (int c = 1; c < n; ++c) {
        if (fReads[size_t(c)].isEmpty())
            continue;
        std::vector<char> &seen = reach[size_t(c)];
        seen.assign(size_t(n), 0);
        std::vector<int> open(fReads[size_t(c)].cbegin(), fReads[size_t(c)].cend());
        while (!open.empty()) {
            const int d = open.back();
            open.pop_back();
            if (seen[size_t(d)])
                continue;
            seen[size_t(d)] = 1;
            for (int e : std::as_const(fReads[size_t(d)]))
                open.push_back(e);
        }
    }
    const auto reaches = [&](int c, int d) {
        return !reach[size_t(c)].empty() && reach[size_t(c)][size_t(d)];
    };
    std::vector<char> inCircle(size_t(std::max(n, 0)), 0);
    for (int c = 1; c < n; ++c) {
        if (inCircle[size_t(c)] || !reaches(c, c))
            continue;
        QList<int> cols;
        for (int d = c; d < n; ++d)
            if (d == c || (reaches(c, d) && reaches(d, c))) {
                cols << d;
                inCircle[size_t(d)] = 1;
            }
        markCircle(cols);
    }

    // the level of a column: one above the highest column it reads (a circle's columns are
    // marked already and count as none)
    std::vector<int> level(size_t(std::max(n, 0)), -1);
    std::vector<QSet<int>> levels;
    const std::function<int(int)> levelOf = [&](int c) {
        if (level[size_t(c)] >= 0)
            return level[size_t(c)];
        int own = 0;
        for (int d : std::as_const(fReads[size_t(c)]))
            if (!inCircle[size_t(d)])
                own = std::max(own, levelOf(d) + 1);
        level[size_t(c)] = own;
        return own;
    };
    for (int c = 1; c < n; ++c) {
        if (inCircle[size_t(c)])
            continue;
        const int own = levelOf(c);
        if (size_t(own) >= levels.size())
            levels.resize(size_t(own) + 1);
        levels[size_t(own)].insert(c);
    }
    return levels;
}

// A circle ends as the passes over the formula rows end: no value and code 20 in every value
// cell of its columns; what reads them reads no value.
void TBalanceCalc::markCircle(const QList<int> &cols)
{
    QStringList names;
    for (int c : cols) {
        const TColObject *col = column(c);
        QString name = col ? col->Caption() : QString();
        if (name.isEmpty() && col)
            name = col->ColumnName();
        names << u"[%1]"_s.arg(name.isEmpty() ? u"Spalte %1"_s.arg(c) : name);
        for (int r = 1; r < g.RowCount(); ++r)
            if (const TRowObject *object = row(r); object && IsValueRowType(object->PanelType()))
                storeUnsettled(c, r);
    }
    QString text;
    if (names.size() == 1) {
        text = u"Zirkelbezug: Die Spalte %1 berechnet sich aus sich selbst und bleibt ohne "
               u"Wert."_s.arg(names.first());
    } else {
        const QString last = names.takeLast();
        text = u"Zirkelbezug: Die Spalten %1 und %2 berechnen sich gegenseitig und bleiben ohne "
               u"Wert."_s.arg(names.join(u", "_s), last);
    }
    fCircles.append({cols, text});
}

void TBalanceCalc::clearErrors()
{
    // A failed value stays marked while its cell is not read again (OnlyChanged).
    for (int r = 1; r < g.RowCount(); ++r) {
        const TRowObject *object = row(r);
        for (int c = 1; c < g.ColCount(); ++c) {
            if (g.GetCellError(c, r) == 0)
                continue;
            const TColObject *col = column(c);
            if (failed(c, r) && fOnlyChanged && object && object->Executed() && col &&
                col->Executed())
                continue;
            g.SetCellError(ch, c, r, 0);
        }
        fProgress.Worked(1);
    }
}

void TBalanceCalc::stepManualColumns()
{
    traceStep(u"Step I  - Manuelle Spalten auswerten");
    for (int c = 1; c < g.ColCount(); ++c) {
        if (!qobject_cast<TColObjManual *>(column(c)))
            continue;
        for (int r = 1; r < g.RowCount(); ++r) {
            fProgress.Worked(1);
            // a text that shows the cell's value in its number format (rounded, in
            // thousands, hidden) is that value's display: the value stays as typed
            const TCellObject *cell = g.GetCellObject(c, r);
            if (cell->HasValue && TBalanceGrid::FormatValue(*cell, QString()) == g.Cells(c, r))
                continue;
            double value = NaN;
            if (!TryParseFloat(g.Cells(c, r), value))
                value = NaN;
            g.SetCellValue(ch, c, r, value);
        }
    }
}

void TBalanceCalc::stepQueries()
{
    traceStep(u"Step Ia - Datenabfrage");
    fProgress.Begin(QueriesText);
    const int cols = g.ColCount();
    TRangeSheets sheets;
    readSheets(sheets);
    for (int r = 1; r < g.RowCount(); ++r) {
        TRowObject *object = row(r);
        if (!object)
            continue;
        if (isTextRow(object->PanelType())) {
            for (int c = 1; c < cols; ++c) {
                fProgress.Worked(1);
                TColObject *col = column(c);
                if (!col || qobject_cast<TColObjManual *>(col))
                    continue;
                QString text = g.Cells(c, r);
                try {
                    columnValue(*col, c, r, text);
                } catch (const EBalanceQueryError &) {
                    if (abandoned())
                        continue;
                    text.clear(); // reported to the run's collector
                }
                g.SetCells(ch, c, r, text);
            }
        } else {
            // the row's balance cells from one statement, where the engine can
            rangeCellsOf(*object);
            // read when the run reaches the first of them
            bool rangeCellsRead = false;
            auto rangeCell = fRangeCells.cbegin();
            for (int c = 1; c < cols; ++c) {
                TColObject *col = column(c);
                fProgress.Worked(object->PanelType() == ptManual ? 1 : readWork(col));
                if (!col || qobject_cast<TColObjManual *>(col) || object->PanelType() == ptManual)
                    continue;
                const bool read = rangeCell != fRangeCells.cend() && rangeCell->Col == c;
                if (read && !rangeCellsRead) {
                    for (TRangeCell &cell : fRangeCells)
                        cell.Results = g.CellResultList(ch, cell.Col, r);
                    QueryRangeCells(*object, fRangeCells, &sheets);
                    rangeCellsRead = true;
                }
                if (read && rangeCell->Read) {
                    storeValue(c, r, rangeCell->Value);
                } else if (!(fOnlyChanged && object->Executed() && col->Executed())) {
                    queryCell(*col, c, r);
                } else if (!failed(c, r)) {
                    // kept from the last run: its text shows its value
                    g.SetCells(ch, c, r,
                               TBalanceGrid::FormatValue(*g.GetCellObject(c, r), QString()));
                }
                if (read)
                    ++rangeCell;
            }
        }
        object->SetExecuted(ch, true);
    }
    for (int c = 1; c < cols; ++c)
        if (TColObject *col = column(c))
            col->SetExecuted(ch, true);
}

void TBalanceCalc::rangeCellsOf(TRowObject &object)
{
    fRangeCells.clear();
    if (object.PanelType() == ptManual)
        return;
    for (int c = 1; c < g.ColCount(); ++c) {
        TColObject *col = column(c);
        if (TColObjRange *range = RangeColumnReadWithRow(col, object);
            range && !(fOnlyChanged && object.Executed() && col->Executed()))
            fRangeCells.push_back({c, range, nullptr, false, 0});
    }
}

void TBalanceCalc::readSheets(TRangeSheets &sheets)
{
    if (!SheetStatements())
        return;
    for (int r = 1; r < g.RowCount(); ++r) {
        TRowObject *object = row(r);
        if (!object || isTextRow(object->PanelType()))
            continue;
        rangeCellsOf(*object);
        sheets.Add(*object, fRangeCells);
    }
    // no cell is written before the statements end: a stop leaves every cell as it was
    sheets.Read([this] { fProgress.Poll(); });
    // a statement whose wait for the database the stop gave up
    if (abandoned())
        throw TRunStopped();
}

void TBalanceCalc::queryCell(TColObject &col, int c, int r)
{
    // the cell's result list, which the column fills with the single accounts of its query
    TResultList *kept = col.KeepsCellResults() ? g.CellResultList(ch, c, r) : nullptr;
    QString text = g.Cells(c, r);
    try {
        if (kept)
            col.GetKeptValue(row(r), text, *kept);
        else
            columnValue(col, c, r, text);
    } catch (const EBalanceQueryError &) {
        // reported to the run's collector
        if (!abandoned())
            storeFailed(c, r);
        return;
    }
    storeValue(c, r, ParseFloatOrZero(text));
}

void TBalanceCalc::stepProfitLoss()
{
    traceStep(u"Step II - Sonderzeilen aktualisieren");
    if (fLossRows.empty())
        return;
    fProgress.Begin(ProfitLossText);
    for (int c = 1; c < g.ColCount(); ++c) {
        const TColObject *col = column(c);
        if (col && col->SumsValid()) {
            profitLossRows(c);
            fProgress.Worked(g.RowCount() - 1);
        }
    }
}

void TBalanceCalc::profitLossRows(int c)
{
    if (fLossRows.empty())
        return;
    double S = 0;
    double C = 0;
    TReadMark mark;
    for (int r = 1; r < g.RowCount(); ++r) {
        const TRowObject *object = row(r);
        if (!object || object->NotSummed() || !IsBalanceRowType(object->PanelType()))
            continue;
        mark.Add(markOf(c, r));
        const double value = g.GetCellValue(c, r);
        S += value;
        if (object->PanelType() == ptCapital)
            C += value;
    }
    for (int r : fLossRows) {
        const TRowObject *object = row(r);
        double value = 0;
        if (object->PanelType() == ptLoss) {
            if (S - C < 0 && object->PanelShowOn() == atNegative)
                value = object->ApplyShowOn(-C);
            else
                value = object->ApplyShowOn(-S);
        } else if (object->PanelType() == ptCapitalLoss) {
            const double D = S - C;
            if (D >= 0)
                value = 0;
            else
                value = object->PanelShowOn() == atPositive ? -D : D;
        } else {
            continue;
        }
        if (mark)
            storeMarked(c, r, mark.Code);
        else
            storeValue(c, r, value);
    }
}

TBalanceCalc::TLevelFormulas TBalanceCalc::levelFormulas(const QSet<int> &level)
{
    TLevelFormulas formulas;
    const auto named = [this](int d) {
        const TColObject *read = column(d);
        return read && !read->ColumnName().isEmpty();
    };
    for (int c = 1; c < g.ColCount(); ++c) {
        const auto *formula = qobject_cast<const TColObjCalc2 *>(column(c));
        if (formula && level.contains(c)) {
            formulas.Columns.push_back({c, formula, std::make_unique<TEvaluate>(), {}});
            for (int d : std::as_const(fReads[size_t(c)]))
                if (named(d))
                    formulas.Read.push_back(d);
        }
    }
    std::ranges::sort(formulas.Read);
    formulas.Read.erase(std::unique(formulas.Read.begin(), formulas.Read.end()),
                        formulas.Read.end());
    formulas.Cells.resize(formulas.Read.size());
    for (TFormulaColumn &f : formulas.Columns) {
        f.E->SetFormatDouble(u"%.2n"_s);
        TVariablenList &vars = f.E->VariablenList();
        vars.Assign(g.Variables());
        // in column order: of two columns of one name the later one gives the value
        for (int d : std::as_const(fReads[size_t(f.Col)]))
            if (named(d))
                f.Reads.emplace_back(
                    size_t(std::ranges::lower_bound(formulas.Read, d) - formulas.Read.begin()),
                    vars.AddVariable(braced(column(d)->ColumnName()), erDouble, 0.0));
        f.E->SetExpression(f.Column->Expression());
    }
    return formulas;
}

void TBalanceCalc::fillFormulaVariables(TLevelFormulas &formulas, int r)
{
    if (formulas.Row == r)
        return;
    formulas.Row = r;
    for (size_t i = 0; i < formulas.Read.size(); ++i) {
        const int d = formulas.Read[i];
        TReadCell &cell = formulas.Cells[i];
        cell.Value = g.GetCellValue(d, r);
        cell.Invalid = marked(d, r);
    }
    // The evaluators compile with strict types (TEvaluate's default), so a program reads a
    // number variable only as a number: its text and truth forms are not kept up.
    for (const TFormulaColumn &f : formulas.Columns)
        for (const auto &[i, v] : f.Reads) {
            v->SetAsFloat(formulas.Cells[i].Value);
            v->SetInvalid(formulas.Cells[i].Invalid);
        }
}

TVariable *TBalanceCalc::addRowVariable(TVariablenList &vars, const QString &name, double value)
{
    const QString key = foldedName(braced(name));
    TVariable *v = fRowVariables.value(key);
    if (!v && fGridNames.contains(key)) {
        v = vars.AddVariable(braced(name), erDouble, value);
    } else {
        if (!v)
            v = vars.Add(std::make_unique<TVariable>(braced(name)));
        // as TVariablenList::AddVariable sets a number, without its search by name
        v->SetTyp(erDouble);
        v->SetAsFloat(value);
        v->SetAsBoolean(std::abs(value) > 1e-7);
        v->SetAsString(Format(u"%.2f"_s, {value}));
    }
    fRowVariables.insert(key, v);
    return v;
}

void TBalanceCalc::formulaRowVariables(TEvaluate &F, const TVariablenList &Vars, size_t i) const
{
    TVariablenList &own = F.VariablenList();
    own.Clear();
    for (const QString &key : fFormulaNames[i]) {
        const TVariable *source = fRowVariables.value(key);
        if (!source) {
            const auto grid = fGridNames.constFind(key);
            if (grid == fGridNames.cend() || *grid >= Vars.Count())
                continue; // in neither: the formula finds no such variable, as in the walk's list
            source = Vars.Items(*grid);
        }
        auto v = std::make_unique<TVariable>();
        v->Assign(*source);
        v->SetInvalid(source->Invalid());
        own.Add(std::move(v));
    }
}

TVariable *TBalanceCalc::publishRow(TExpressionResults Kind, TVariablenList &Vars, int c, int r,
                                    const QString &name)
{
    // The list holds the grid's variables and the row variables of fRowVariables, which are
    // numbers: so a name in neither is not in the list, and a row variable matches only a
    // number (or any kind, for erNone).
    const QString key = foldedName(braced(name));
    const TExpressionResults kind = Kind;
    if (TVariable *v = fRowVariables.value(key)) {
        if (kind != erDouble && kind != erNone)
            return nullptr;
        if (kind == erDouble)
            v->SetAsFloat(g.GetCellValue(c, r));
        return v;
    }
    if (!fGridNames.contains(key))
        return nullptr;
    return publish(Kind, Vars, c, r, name);
}

TVariable *TBalanceCalc::publish(TExpressionResults Kind, TVariablenList &Vars, int c, int r,
                                 const QString &name)
{
    const TExpressionResults kind = Kind;
    const int found = Vars.FindVariable(braced(name), kind);
    if (found < 0)
        return nullptr;
    TVariable *v = Vars.Items(found);
    if (kind == erString)
        v->SetAsString(g.Cells(c, r));
    else if (kind == erDouble)
        v->SetAsFloat(g.GetCellValue(c, r));
    return v;
}

// No formula reads a column of its own level (it would stand a level above it), so a result
// is not handed to the others of the row.
void TBalanceCalc::stepFormulaColumns(TLevelFormulas &formulas, bool sumRowsOnly)
{
    traceStep(sumRowsOnly ? u"Step III repeated - Rechenspalten auf Summenzeilen anwenden"
                          : u"Step III - Rechenspalten etc.");
    if (formulas.Columns.empty())
        return;
    fProgress.Begin(sumRowsOnly ? FormulaSumsText : FormulaColumnsText);
    formulas.Row = -1;
    const auto evaluateRow = [&](int r) {
        fProgress.Worked(qint64(formulas.Columns.size()));
        for (const TFormulaColumn &f : formulas.Columns) {
            if (sumRowsOnly && f.Column->SumsValid())
                storeSum(f.Col, r);
            else
                evaluateColumnFormula(formulas, f, r);
        }
    };
    if (sumRowsOnly) {
        for (int r : fSumRows)
            evaluateRow(r);
    } else {
        for (int r = 1; r < g.RowCount(); ++r)
            evaluateRow(r);
    }
}

void TBalanceCalc::evaluateColumnFormula(TLevelFormulas &formulas, const TFormulaColumn &f, int r)
{
    fillFormulaVariables(formulas, r);
    g.ApplyEvaluation(ch, f.Col, r, *f.E);
    // an undefined variable here is a column whose data failed, or one without a value that
    // did not settle (which leaves code 20)
    if (f.E->Error() == ExprError::VariableUndefined &&
        std::ranges::any_of(fReads[size_t(f.Col)], [&](int d) { return failed(d, r); }))
        storeFailed(f.Col, r);
}

double TBalanceCalc::sumOfSumRow(int c, int r, TReadMark &mark)
{
    const TBalanceGrid::TSumRows walked = g.SumRowsOf(r);
    fProgress.Worked(std::max(walked.Last - walked.First + 1, 0));
    // in the order of the walk: a sum of many rows adds them as it always did
    const bool down = row(r) && row(r)->SumDown();
    double sum = 0;
    for (int k = walked.First; k <= walked.Last; ++k) {
        const int i = down ? k : walked.Last - (k - walked.First);
        const TRowObject *object = row(i);
        if (!IsSummableRowType(object->PanelType()) || object->NotSummed() || !object->Executed())
            continue;
        mark.Add(markOf(c, i));
        sum += g.GetCellValue(c, i);
    }
    return sum;
}

bool TBalanceCalc::storeSum(int c, int r)
{
    const TCellState before = cellState(c, r);
    TReadMark mark;
    const double sum = sumOfSumRow(c, r, mark);
    if (mark)
        storeMarked(c, r, mark.Code);
    else
        storeValue(c, r, sum);
    return !(cellState(c, r) == before);
}

void TBalanceCalc::stepIndependent(const QSet<int> *only)
{
    traceStep(u"Step IV - Unabhängige Funktionen und Summen");
    fProgress.Begin(IndependentText);
    // the grid's variables and the named rows walked so far; each formula row evaluates over
    // its own copy of those it names
    TVariablenList vars;
    TEvaluate F;
    F.SetFormatDouble(u"%.2n"_s);
    for (int c = 1; c < g.ColCount(); ++c) {
        TColObject *col = column(c);
        if (!col || !included(only, c))
            continue;
        const bool formulaColumn = qobject_cast<TColObjCalc2 *>(col) != nullptr;
        vars.Assign(g.Variables());
        fRowVariables.clear();
        size_t formula = 0; // the index of the next formula row in fFormulaRows
        for (int r = 1; r < g.RowCount(); ++r) {
            fProgress.Worked(1);
            TRowObject *object = row(r);
            if (!object)
                continue;
            const TRowType type = object->PanelType();
            if (type == ptCalc) {
                const size_t i = formula++;
                if (col->CalcValid() && !(formulaColumn && object->NotSummed())) {
                    formulaRowVariables(F, vars, i);
                    F.SetExpression(object->Accounts());
                    g.ApplyEvaluation(ch, c, r, F);
                    if (object->HasPanelName())
                        if (TVariable *v =
                                publishRow(F.ResultType(), vars, c, r, object->PanelName()))
                            v->SetInvalid(marked(c, r));
                }
                continue;
            }
            if (type == ptSum) {
                if (col->SumsValid()) {
                    storeSum(c, r);
                } else {
                    g.SetCells(ch, c, r, QString());
                    clearValue(c, r);
                }
            }
            if (object->HasPanelName() && referenced(object->PanelName())) {
                TVariable *v = addRowVariable(vars, object->PanelName(), g.GetCellValue(c, r));
                v->SetInvalid(!object->Executed() || marked(c, r));
            }
        }
    }
}

void TBalanceCalc::stepDependent(TLevelFormulas &formulas, const QSet<int> *only)
{
    traceStep(u"Step V - Abhängige Funktionen");
    if (fFormulaRows.empty())
        return;
    fProgress.Begin(DependentText);
    TEvaluate E;
    E.SetFormatDouble(u"%.2n"_s);
    // A formula column without sums evaluates its formula on the sum rows over the sums of
    // the other columns: it settles after the columns whose sums settle here.
    for (const bool formulaOnSums : {false, true}) {
        for (int c = 1; c < g.ColCount(); ++c) {
            TColObject *col = column(c);
            if (!col || !col->CalcValid() || !included(only, c))
                continue;
            const bool formulaColumn = qobject_cast<TColObjCalc2 *>(col) != nullptr;
            if ((formulaColumn && !col->SumsValid()) == formulaOnSums)
                settleColumn(formulas, E, c, formulaColumn, col->SumsValid());
        }
    }
}

// Each pass walks the sum rows again (they add formula rows that settled in the pass
// before) and evaluates every formula row that carries an error code or names a row whose
// cell changed since it was last evaluated. Passes end when one changes nothing and leaves
// no error 20, or after the tenth; a formula row still waiting for what it names then has
// no value.
void TBalanceCalc::settleColumn(TLevelFormulas &formulas, TEvaluate &E, int c, bool formulaColumn,
                                bool sums)
{
    // A formula column without sums evaluated its formula on the sum rows (step III repeated)
    // after step IV had evaluated the formula rows that read them, and over sums that may have
    // settled since: evaluated again first, and the formula rows naming them in the first pass.
    const TFormulaColumn *ownFormula = nullptr;
    if (formulaColumn && !sums)
        for (const TFormulaColumn &f : formulas.Columns)
            if (f.Col == c)
                ownFormula = &f;
    if (ownFormula) {
        formulas.Row = -1;
        for (int r : fSumRows)
            evaluateColumnFormula(formulas, *ownFormula, r);
    }

    TVariablenList &vars = E.VariablenList();
    vars.Assign(g.Variables());
    fRowVariables.clear();
    for (int r = 1; r < g.RowCount(); ++r) {
        const TRowObject *object = row(r);
        if (object && object->HasPanelName() && referenced(object->PanelName()))
            addRowVariable(vars, object->PanelName(), g.GetCellValue(c, r))
                ->SetInvalid(g.GetCellError(c, r) != 0);
    }

    // when a named row's cell last changed, and when each formula row was last evaluated,
    // counted in changes
    int changes = 0;
    QHash<QString, int> changedAt;
    std::vector<int> evaluatedAt(fFormulaRows.size(), 0);
    const auto noteChange = [&](const TRowObject &object) {
        if (object.HasPanelName() && referenced(object.PanelName()))
            changedAt.insert(foldedName(braced(object.PanelName())), ++changes);
    };
    const auto stale = [&](size_t i) {
        for (const QString &name : fFormulaNames[i])
            if (changedAt.value(name, 0) > evaluatedAt[i])
                return true;
        return false;
    };
    const auto skipped = [&](int r) { return formulaColumn && row(r)->NotSummed(); };
    if (ownFormula)
        for (int r : fSumRows)
            noteChange(*row(r));
    const auto walkSums = [&] {
        if (!sums)
            return;
        for (int r : fSumRows) {
            if (!storeSum(c, r))
                continue;
            const TRowObject &object = *row(r);
            if (object.HasPanelName() && referenced(object.PanelName())) {
                addRowVariable(vars, object.PanelName(), g.GetCellValue(c, r))
                    ->SetInvalid(marked(c, r));
                noteChange(object);
            }
        }
    };

    for (int pass = 0; pass < MaxDependentPasses; ++pass) {
        walkSums();
        int undefined = 0;
        bool changed = false;
        for (size_t i = 0; i < fFormulaRows.size(); ++i) {
            fProgress.Worked(1);
            const int r = fFormulaRows[i];
            if (skipped(r) || (g.GetCellError(c, r) == 0 && !stale(i)))
                continue;
            TRowObject *object = row(r);
            const TCellState before = cellState(c, r);
            evaluatedAt[i] = changes;
            E.SetExpression(object->Accounts());
            g.ApplyEvaluation(ch, c, r, E);
            if (E.Error() == ExprError::VariableUndefined)
                ++undefined;
            if (object->HasPanelName())
                if (TVariable *v = publishRow(E.ResultType(), vars, c, r, object->PanelName()))
                    v->SetInvalid(g.GetCellError(c, r) != 0);
            if (!(cellState(c, r) == before)) {
                changed = true;
                noteChange(*object);
            }
        }
        if (undefined == 0 && !changed)
            return;
    }

    // Out of passes: a formula row that still reads an undefined row, or a row that changed
    // after it was evaluated, has no value; the sums walk what is left, which may leave more
    // rows behind.
    for (bool more = true; more;) {
        more = false;
        walkSums();
        for (size_t i = 0; i < fFormulaRows.size(); ++i) {
            const int r = fFormulaRows[i];
            if (skipped(r) || g.GetCellError(c, r) != 0 || !stale(i))
                continue;
            storeUnsettled(c, r);
            noteChange(*row(r));
            more = true;
        }
    }
}

void TBalanceCalc::stepColumnArithmetic(const QSet<int> *only)
{
    traceStep(u"Step VI - Grundrechenarten Spalte");
    for (int c = 1; c < g.ColCount(); ++c) {
        auto *col = qobject_cast<TColObjCalc *>(column(c));
        if (!col || !included(only, c))
            continue;
        fProgress.Begin(DifferenceText);
        const int c1 = col->ColumnIndex1();
        const int c2 = col->ColumnIndex2();
        for (int r = 1; r < g.RowCount(); ++r) {
            fProgress.Worked(1);
            TRowObject *object = row(r);
            if (!object)
                continue;
            const TRowType type = object->PanelType();
            if (type == ptCalc && object->NotSummed()) {
                g.SetCells(ch, c, r, QString());
                clearValue(c, r);
                continue;
            }
            if (isTextRow(type) && type != ptCalc)
                continue;
            // an operand without a value that carries a mark leaves none either
            TReadMark mark;
            for (int operand : {c1, c2})
                if (operand > 0)
                    mark.Add(markOf(operand, r));
            if (mark) {
                storeMarked(c, r, mark.Code);
                continue;
            }
            QString text = g.Cells(c, r);
            col->GetValue(object, text);
            // no number (a division by zero): an empty cell without a value; an operand
            // column not found ("Fehler!") marks it, so that what reads it has none either
            const double value = ParseFloatOrNaN(text);
            if (std::isnan(value)) {
                const bool notFound = (c1 <= 0 || c2 <= 0) && !text.isEmpty();
                g.SetCellError(ch, c, r, notFound ? ExprError::UnknownVariable : 0);
                g.SetCellValue(ch, c, r, NaN);
                g.SetCells(ch, c, r, text);
            } else {
                storeValue(c, r, value);
            }
        }
        // the profit and loss rows and the sums add the new cells
        if (col->SumsValid()) {
            profitLossRows(c);
            for (int r : fSumRows)
                storeSum(c, r);
        }
    }
}

void TBalanceCalc::stepPercent(const QSet<int> *only)
{
    traceStep(u"Step VII - Prozentspalte");
    for (int c = 1; c < g.ColCount(); ++c) {
        auto *col = qobject_cast<TColObjPercent *>(column(c));
        if (!col || !included(only, c))
            continue;
        fProgress.Begin(PercentText);
        const int source = col->ColumnIndex();
        for (int r = 1; r < g.RowCount(); ++r) {
            fProgress.Worked(1);
            TRowObject *object = row(r);
            if (!object)
                continue;
            const int group = g.GetBarGroup(c, r);
            const int reference = referenceRow(c, r);
            if (source > 0) {
                if (failed(source, r) || (reference > 0 && failed(source, reference))) {
                    storeFailed(c, r);
                    continue;
                }
                // a cell relating its row to a row without a value that carries a mark
                TReadMark mark;
                if (group != 0) {
                    mark.Add(markOf(source, r));
                    if (reference > 0)
                        mark.Add(markOf(source, reference));
                }
                if (mark) {
                    storeMarked(c, r, mark.Code);
                    continue;
                }
            }
            QString text = col->PercentText(r, reference);
            g.SetCellValue(ch, c, r, ParseFloatOrNaN(text));
            g.SetCells(ch, c, r, TBalanceGrid::FormatValue(*g.GetCellObject(c, r), text));
            // the source column not found: a mark, so that what reads the cell has no value
            if (source <= 0 && !text.isEmpty())
                g.SetCellError(ch, c, r, ExprError::UnknownVariable);
        }
    }
}

// The cells one run of the calculation works on, step by step as they tell their progress: a
// cell read or written is one, a sum as many as it adds (a formula row settled in more than one
// pass counts once, a circle's columns as computed).
qint64 calculationWork(TBalanceGrid &g)
{
    const qint64 rows = std::max(g.RowCount() - 1, 0);
    const qint64 cols = std::max(g.ColCount() - 1, 0);
    qint64 sumRows = 0;
    qint64 sumCells = 0;
    qint64 formulaRows = 0;
    qint64 readRows = 0;
    bool lossRows = false;
    for (int r = 1; r < g.RowCount(); ++r) {
        const TRowObject *object = g.GetRowObject(r);
        const TRowType type = object ? object->PanelType() : ptSpace;
        if (type == ptSum) {
            const TBalanceGrid::TSumRows walked = g.SumRowsOf(r);
            ++sumRows;
            sumCells += std::max(walked.Last - walked.First + 1, 0);
        }
        formulaRows += type == ptCalc;
        readRows += object && !isTextRow(type) && type != ptManual;
        lossRows = lossRows || IsResultRowType(type);
    }
    // the marks cleared row by row, the data read cell by cell
    qint64 work = rows + rows * cols;
    for (int c = 1; c < g.ColCount(); ++c) {
        const TColObject *col = g.GetColObject(c);
        if (!col)
            continue;
        work += readRows * (readWork(col) - 1);
        const qint64 sums = col->SumsValid() ? sumCells : 0;
        // the formula rows and sums, and the passes over the formula rows
        work += rows + sums;
        if (col->CalcValid() && formulaRows > 0)
            work += formulaRows + sums;
        if (lossRows && col->SumsValid())
            work += rows;
        if (qobject_cast<const TColObjManual *>(col) || qobject_cast<const TColObjPercent *>(col))
            work += rows;
        if (qobject_cast<const TColObjCalc *>(col))
            work += rows + sums;
        if (qobject_cast<const TColObjCalc2 *>(col))
            work += rows + (col->SumsValid() ? sumCells : sumRows);
    }
    return work;
}

// The cells of the undo snapshot taken before the run (its data cells, told row by row).
qint64 snapshotWork(TBalanceGrid &g)
{
    return qint64(std::max(g.RowCount() - 1, 0)) * std::max(g.ColCount() - 1, 0);
}

} // namespace

// ---- TBalanceGrid --------------------------------------------------------------------------

QList<int> TBalanceGrid::ColumnsReadBy(int ACol) const
{
    const auto columnAt = [this](int c) -> const TColObject * {
        TColObjectBase *object =
            c >= 1 && c < ColCount() ? fSheet->ColObjects[size_t(c)].get() : nullptr;
        return object ? object->ColObject() : nullptr;
    };
    QList<int> read;
    const TColObject *col = columnAt(ACol);
    if (const auto *difference = qobject_cast<const TColObjCalc *>(col)) {
        read << difference->ColumnIndex1() << difference->ColumnIndex2();
    } else if (const auto *percent = qobject_cast<const TColObjPercent *>(col)) {
        read << percent->ColumnIndex();
    } else if (const auto *formula = qobject_cast<const TColObjCalc2 *>(col)) {
        const QStringList names = bracedNames(formula->Expression());
        for (int c = 1; c < ColCount() && !names.isEmpty(); ++c)
            if (const TColObject *other = columnAt(c);
                other && !other->ColumnName().isEmpty() &&
                names.contains(foldedName(braced(other->ColumnName()))))
                read << c;
    }
    read.removeIf([this](int c) { return c < 1 || c >= ColCount(); });
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    return read;
}

void TBalanceGrid::CancelCalculation()
{
    if (Calculating())
        fCalcCancelled = true;
}

TBalanceCalcResult TBalanceGrid::UpdateGridData(bool OnlyChanged, bool Repeated)
{
    TBalanceCalcResult result;
    if (Settings().Lock_UpdateGrid || Calculating())
        return result;
    // what the changes so far leave outdated is computed by this run (also by one of the
    // changed rows and columns alone)
    MarkReadersOutdated();
    result.SignConflict = ValidateBalanceSheet();

    for (int c = 1; c < ColCount(); ++c) {
        const TColObject *col = GetColObject(c);
        if (!col)
            continue;
        QString text;
        col->GetErrorText(text);
        if (text.isEmpty())
            continue;
        result.NotReadyColumns.append({c, text});
        Q_EMIT OnSelectCells(c, 1, c, RowCount() - 1);
    }
    if (!result.NotReadyColumns.isEmpty()) {
        result.Outcome = TBalanceCalcOutcome::NotReady;
        return result;
    }

    // the run's one change: opened before the run, so that nothing else gets in until its end
    const TBalanceChangeScope change(*this, u"UpdateGridData", unUpdateData);
    if (!change)
        return result;
    bool completed = false;
    {
        // told when the flag is down again, on every way out
        const auto ended = qScopeGuard([this] {
            fCalcCancelled = false;
            Q_EMIT OnCalculatingChanged();
        });
        const TBalanceFlagScope calculating(*this, TBalanceFlag::Calculating);
        fCalcCancelled = false;
        Q_EMIT OnCalculatingChanged();
        TBalanceErrorCollector collector;
        // from the key on: the undo snapshot is the run's first step
        TCalcProgress progress(*this, collector);
        // rows left out of sums change what the earlier steps read: a sheet with them is
        // computed once more, asking no column again, within the same run
        bool again = false;
        for (int r = 1; r < RowCount() && !Repeated && !again; ++r)
            again = GetRowObject(r) && GetRowObject(r)->NotSummed();
        progress.SetWork(snapshotWork(*this) + calculationWork(*this) * (again ? 2 : 1));
        bool snapshotTaken = false;
        // the snapshot keeps the rows the run changed, however it ends
        const auto kept = qScopeGuard([this] { keepRunChanges(); });
        try {
            // its undo snapshot holds the sheet before the run
            progress.Begin(SnapshotText);
            saveCalculationSnapshot([&progress](int Cells) { progress.Worked(Cells); });
            snapshotTaken = true;
            // the run's queries read one state of the database; writers wait only while it runs
            const TReadHold reads(SarveloDatabase());
            // a statement that waits for another program's lock says so, and the stop ends it
            const TDatabaseLockWait lockWait(SarveloDatabase(),
                                             [&progress] { return progress.LockWaitTurn(); });
            // each account's statement is parsed once for all the columns
            const TBalanceQueryReuse queries;
            for (bool onlyChanged = OnlyChanged;;) {
                TBalanceCalc calc(*this, change.Change(), onlyChanged, progress);
                const auto circles = qScopeGuard([&] {
                    for (const TBalanceColumnCircle &circle : calc.Circles())
                        if (!result.Circles.contains(circle))
                            result.Circles << circle;
                });
                calc.Run();
                for (int r = 1; r < RowCount(); ++r)
                    if (TRowObject *row = GetRowObject(r))
                        row->SetExecuted(change.Change(), true);
                if (!again)
                    break;
                again = false;
                onlyChanged = true;
            }
            completed = true;
        } catch (const TRunStopped &) {
            // What the run wrote until it was stopped is no computed value (a formula column's
            // cells hold 0 until their step): every column not current. Stopped in its undo
            // snapshot, it has written nothing.
            if (snapshotTaken)
                for (int c = 1; c < ColCount(); ++c)
                    if (TColObject *column = GetColObject(c))
                        column->SetExecuted(change.Change(), false);
        }
        result.FailedSources = progress.FailedSources();
    }
    result.Outcome = completed ? TBalanceCalcOutcome::Completed : TBalanceCalcOutcome::Cancelled;
    return result;
}

void TBalanceGrid::ApplyEvaluation(const TBalanceChange &Change, int ACol, int ARow, TEvaluate &E)
{
    const TBalanceChange &ch = Change;
    switch (E.ResultType()) {
    case erDouble: {
        if (TraceKindWanted(tkProfiling))
            TraceLine(tkProfiling,
                      Format(u"Row: %d; Col: %d; Funktion: %s"_s, {ARow, ACol, E.Expression()}));
        double X = 0;
        try {
            X = E.ResultDouble();
        } catch (const EExecFunction &) {
            // a fault of the run: no value, the evaluator's code on the cell
            X = std::numeric_limits<double>::quiet_NaN();
        }
        // the text first: a value's old text is not kept for what replaces it
        if (IsNanOrInf(X)) {
            SetCells(ch, ACol, ARow, QString());
            SetCellValue(ch, ACol, ARow, X);
            SetCellError(ch, ACol, ARow, E.Error() != 0 ? E.Error() : 1);
        } else if (E.Error() != 0) {
            // a number computed with an error (20: an undefined variable, to be computed
            // again) is no value
            SetCells(ch, ACol, ARow, QString());
            SetCellValue(ch, ACol, ARow, std::numeric_limits<double>::quiet_NaN());
            SetCellError(ch, ACol, ARow, E.Error());
        } else {
            SetCellValueShown(ch, ACol, ARow, X);
            SetCellError(ch, ACol, ARow, 0);
        }
        break;
    }
    case erBoolean:
    case erString:
        SetCells(ch, ACol, ARow, E.ResultString());
        SetCellError(ch, ACol, ARow, 0);
        if (TCellObject *cell = EditCellObject(ch, ACol, ARow)) {
            cell->HasValue = false;
            ReleaseIfDefault(ch, ACol, ARow);
        }
        break;
    default: // erNone, erError, erOverflow: the expression did not compile
        SetCellError(ch, ACol, ARow, E.Error());
        SetCells(ch, ACol, ARow, E.ResultString());
        if (TCellObject *cell = EditCellObject(ch, ACol, ARow)) {
            cell->HasValue = false;
            ReleaseIfDefault(ch, ACol, ARow);
        }
        break;
    }
}

QString TBalanceGrid::CalculatedCellRefusal(int ACol, int ARow)
{
    const TColObject *column = isDataCell(ACol, ARow) ? GetColObject(ACol) : nullptr;
    const TRowObject *row = isDataCell(ACol, ARow) ? GetRowObject(ARow) : nullptr;
    if (!column || !row)
        return QString();
    const auto refused = [](const QString &why) {
        return u"Diese Zelle kann nicht bearbeitet werden: "_s + why;
    };
    const TRowType type = row->PanelType();
    if (qobject_cast<const TColObjManual *>(column)) {
        // as the run's steps write a manual column: the sums (step IV, or empty without
        // sums), the formula rows (IV, V) and the profit and loss rows (II) where it gives sums
        if (type == ptSum)
            return column->SumsValid()
                       ? refused(row->SumDown()
                                     ? u"der Wert wird aus den Zeilen darunter berechnet."_s
                                     : u"der Wert wird aus den Zeilen darüber berechnet."_s)
                       : refused(u"die Spalte bildet keine Summen, die Summenzeile bleibt in ihr "
                                 u"leer."_s);
        if (type == ptCalc && column->CalcValid())
            return refused(u"der Wert wird aus der Formel der Zeile berechnet."_s);
        if (IsResultRowType(type) && column->SumsValid())
            return refused(u"der Wert wird aus den Bilanzzeilen berechnet."_s);
        return QString();
    }
    // a manual row keeps what is typed in the other columns (step Ia skips it), but not in
    // those the run computes over every row (steps III, VI, VII)
    if (type != ptManual)
        return QString();
    if (qobject_cast<const TColObjCalc2 *>(column))
        return refused(u"der Wert wird aus der Formel der Spalte berechnet."_s);
    if (qobject_cast<const TColObjCalc *>(column) || qobject_cast<const TColObjPercent *>(column))
        return refused(u"der Wert wird aus anderen Spalten berechnet."_s);
    return QString();
}

TBalanceSignConflict TBalanceGrid::ValidateBalanceSheet()
{
    TBalanceSignConflict conflict;
    for (int r = 1; r < RowCount(); ++r) {
        const TRowObject *row = GetRowObject(r);
        if (!row)
            continue;
        const TRowType type = row->PanelType();
        if (row->ChangeSign() && !row->NotSummed() && IsBalanceRowType(type))
            conflict.ChangedSignRows << r;
        if (IsResultRowType(type))
            conflict.ProfitLossRows << r;
    }
    if (conflict.ChangedSignRows.isEmpty() || conflict.ProfitLossRows.isEmpty())
        return {};
    return conflict;
}

QStringList BalanceCalcMessages(const TBalanceCalcResult &Result)
{
    QStringList messages;
    if (!Result.NotReadyColumns.isEmpty()) {
        QString text;
        for (const TBalanceColumnNotReady &column : Result.NotReadyColumns)
            text += column.Text + u"\r\n"_s;
        messages << text;
    }
    if (!Result.Circles.isEmpty()) {
        QStringList circles;
        for (const TBalanceColumnCircle &circle : Result.Circles)
            circles << circle.Text;
        messages << circles.join(u"\r\n"_s);
    }
    if (!Result.FailedSources.isEmpty())
        messages << Result.FailedSources.join(u"\r\n\r\n"_s);
    return messages;
}

QString BalanceSignWarningText()
{
    return u"Die Verwendung der Vorzeichenumkehr in Zeilen bei gleichzeitiger Nutzung von "
           u"Gewinn/Verlustzeilen kann zu falschen Ergebnissen führen."_s;
}

// ---- what a change of rows leaves outdated -----------------------------------------------------

bool TBalanceGrid::IsValueCurrent(const TColObject &Column, const TRowObject &Row) const
{
    // what the changes noted since the last marking leave outdated counts as marked already
    return (Row.Executed() && Column.Executed() && !pendingOutdates(Row, Column)) ||
           Settings().Lock_UpdateGrid;
}

bool TBalanceGrid::IsValueCurrent(int ACol, int ARow) const
{
    const TColObject *column = GetColObject(ACol);
    const TRowObject *row = GetRowObject(ARow);
    return !column || !row || IsValueCurrent(*column, *row);
}

bool TBalanceGrid::notingChanges() const
{
    return !Loading() && !Calculating() && !fDestroying && fNotesOff == 0;
}

void TBalanceGrid::notedChange()
{
    // marked when the outermost scope or undo step closes; a row's or a column's setter alone
    // leaves the marking to the next operation's end, the next step or the next calculation
    // (code that builds a sheet row by row marks once, not per row): until then the question
    // of what is current answers as if it were marked
    fPending.Any = true;
    ++fRevision;
}

void TBalanceGrid::noteReadRow(const TRowObject &Row)
{
    fPending.ReadRows.insert(&Row);
    if (Row.HasPanelName())
        fPending.Names.insert(foldedName(braced(Row.PanelName())));
    // a row without an id yet is related to by no percent cell (the id is not given here)
    if (Row.StoredObjectID() != 0)
        fPending.RowIDs.insert(Row.StoredObjectID());
    fPending.BalanceRowRead =
        fPending.BalanceRowRead || (IsBalanceRowType(Row.PanelType()) && !Row.NotSummed());
}

namespace {

// What a sum row reads: the rows it walks and the row that ends the walk.
struct TSumExtent
{
    int Row, Lo, Hi;
};

std::vector<TSumExtent> sumExtents(const TBalanceGrid &g)
{
    std::vector<TSumExtent> sums;
    for (int r = 1; r < g.RowCount(); ++r) {
        const TRowObject *sum = g.GetRowObject(r);
        if (!sum || sum->PanelType() != ptSum)
            continue;
        const TBalanceGrid::TSumRows walked = g.SumRowsOf(r);
        int lo = walked.First;
        int hi = walked.Last;
        if (walked.End >= 1) {
            lo = lo <= hi ? qMin(lo, walked.End) : walked.End;
            hi = qMax(hi, walked.End);
        }
        if (lo <= hi)
            sums.push_back({r, lo, hi});
    }
    return sums;
}

} // namespace

void TBalanceGrid::noteSumsOver(int First, int Last)
{
    for (const TSumExtent &sum : sumExtents(*this))
        if (sum.Lo <= Last && sum.Hi >= First)
            fPending.OutdatedRows.insert(GetRowObject(sum.Row));
}

void TBalanceGrid::noteRowList(const std::vector<int> &Rows)
{
    if (!notingChanges() || Rows.empty())
        return;
    for (int r : Rows)
        if (const TRowObject *row = GetRowObject(r))
            noteReadRow(*row);
    for (const TSumExtent &sum : sumExtents(*this)) {
        const auto it = std::ranges::lower_bound(Rows, sum.Lo);
        if (it != Rows.end() && *it <= sum.Hi)
            fPending.OutdatedRows.insert(GetRowObject(sum.Row));
    }
    notedChange();
}

void TBalanceGrid::noteColumnItself(int ACol)
{
    const TColObject *column = GetColObject(ACol);
    if (!notingChanges() || !column || qobject_cast<const TColObjHeadline *>(column))
        return;
    fPending.OutdatedColumns.insert(column);
    NoteColumnChanged(*column);
}

void TBalanceGrid::NoteCellChanged(int ACol, int ARow)
{
    DropBarMeasures(ACol);
    if (!notingChanges() || !isDataCell(ACol, ARow))
        return;
    const TColObject *column = GetColObject(ACol);
    // a caption is no value
    if (qobject_cast<const TColObjHeadline *>(column))
        return;
    if (const TRowObject *row = GetRowObject(ARow))
        noteReadRow(*row);
    if (column)
        fPending.ReadColumns.insert(column);
    notedChange();
}

void TBalanceGrid::NoteRowsChanged(int First, int Last, bool Moved)
{
    DropBarMeasures();
    First = qMax(First, 1);
    Last = qMin(Last, RowCount() - 1);
    if (!notingChanges() || First > Last)
        return;
    noteRowsCame(First, Last, Moved);
    // the sums that walk over them where they stand now (gone or moved, they would not)
    noteSumsOver(First, Last);
}

void TBalanceGrid::noteRowsCame(int First, int Last, bool Moved)
{
    First = qMax(First, 1);
    Last = qMin(Last, RowCount() - 1);
    if (!notingChanges() || First > Last)
        return;
    for (int r = First; r <= Last; ++r)
        if (const TRowObject *row = GetRowObject(r)) {
            // a row that moves is read where it stands only by the sums
            if (Moved)
                fPending.MovedRows.insert(row);
            else
                noteReadRow(*row);
        }
    notedChange();
}

void TBalanceGrid::NoteRowChanged(const TRowObject &Row)
{
    DropBarMeasures();
    if (!notingChanges())
        return;
    const int r = Row.TheRow();
    if (r < 1 || r >= RowCount() || GetRowObject(r) != &Row)
        return; // not (yet) in the grid: what puts it there notes it
    // a sum walks to a row whatever its level (the row ends the walk or is walked over): the
    // sums that read it are found where it stands when marking
    noteReadRow(Row);
    notedChange();
}

void TBalanceGrid::NoteColumnChanged(const TColObject &Column)
{
    DropBarMeasures();
    if (!notingChanges())
        return;
    const int c = Column.TheCol();
    if (c < 1 || c >= ColCount() || GetColObject(c) != &Column)
        return;
    fPending.ReadColumns.insert(&Column);
    // the readers while it still has its place and name
    for (int reader = 1; reader < ColCount(); ++reader)
        if (ColumnsReadBy(reader).contains(c))
            fPending.OutdatedColumns.insert(GetColObject(reader));
    notedChange();
}

void TBalanceGrid::NoteCellReadChanged(int ACol, int ARow)
{
    DropBarMeasures(ACol);
    if (!notingChanges() || !isDataCell(ACol, ARow) ||
        !qobject_cast<const TColObjPercent *>(GetColObject(ACol)))
        return;
    noteColumnItself(ACol);
}

void TBalanceGrid::NoteSheetChanged()
{
    DropBarMeasures();
    if (!notingChanges())
        return;
    fPending.WholeSheet = true;
    notedChange();
}

struct TBalanceGrid::TReaderIndex
{
    quint64 Revision = 0;
    int Rows = 0;
    std::vector<TSumExtent> Sums;
    // the formula rows and the folded "{name}"s each reads
    std::vector<std::pair<int, QStringList>> Formulas;
    std::vector<int> ResultRows;
    QHash<const TRowObject *, int> RowOf;
};

std::shared_ptr<const TBalanceGrid::TReaderIndex> TBalanceGrid::readerIndex() const
{
    if (!fStructureWriteOpen && fReaderIndex && fReaderIndex->Revision == fStructureRevision &&
        fReaderIndex->Rows == RowCount())
        return fReaderIndex;
    auto index = std::make_shared<TReaderIndex>();
    index->Revision = fStructureRevision;
    index->Rows = RowCount();
    index->Sums = sumExtents(*this);
    index->RowOf.reserve(RowCount());
    for (int r = 1; r < RowCount(); ++r) {
        const TRowObject *object = GetRowObject(r);
        if (!object)
            continue;
        index->RowOf.insert(object, r);
        const TRowType type = object->PanelType();
        if (IsResultRowType(type))
            index->ResultRows.push_back(r);
        else if (type == ptCalc)
            index->Formulas.emplace_back(r, bracedNames(object->Accounts()));
    }
    if (!fStructureWriteOpen)
        fReaderIndex = index;
    return index;
}

TBalanceGrid::TPendingOutdated TBalanceGrid::pendingOutdated() const
{
    TPendingOutdated result;
    if (!fPending.Any)
        return result;
    const TPendingChanges &pending = fPending;
    const int n = RowCount();
    const int cols = ColCount();
    const std::shared_ptr<const TReaderIndex> index = readerIndex();
    const auto rowOf = [&](const void *object) {
        return index->RowOf.value(static_cast<const TRowObject *>(object), 0);
    };
    // read[r]: row r changed (a row that goes, comes or moves changes how far a sum walks) or
    // is a summable row left outdated; a sum that walks over it or stops at it is outdated too
    std::vector<char> read(size_t(n), 0);
    // the rows read, in no order
    std::vector<int> readRows;
    std::vector<char> &outdated = result.Rows;
    outdated.assign(size_t(n), 0);
    QSet<QString> names = pending.Names;
    QSet<int> ids = pending.RowIDs;
    const auto addRead = [&](int r) {
        if (!read[size_t(r)])
            readRows.push_back(r);
        read[size_t(r)] = 1;
        const TRowObject *object = GetRowObject(r);
        if (object && object->HasPanelName())
            names.insert(foldedName(braced(object->PanelName())));
        if (object && object->StoredObjectID() != 0)
            ids.insert(object->StoredObjectID());
    };
    std::vector<int> found;
    for (const void *object : pending.MovedRows)
        if (const int r = rowOf(object); r > 0 && !read[size_t(r)]) {
            read[size_t(r)] = 1;
            readRows.push_back(r);
        }
    for (const void *object : pending.ReadRows)
        if (const int r = rowOf(object); r > 0)
            addRead(r);
    for (const void *object : pending.OutdatedRows)
        if (const int r = rowOf(object); r > 0)
            found.push_back(r);
    // until nothing more is outdated: sums over what is read, profit and loss rows when a
    // balance row changed, formula rows that name what is read
    for (bool more = true; more;) {
        more = false;
        for (int r : found) {
            if (outdated[size_t(r)])
                continue;
            outdated[size_t(r)] = 1;
            more = true;
            const TRowObject *object = GetRowObject(r);
            // a sum adds formula and profit and loss rows, not other sums
            if (IsSummableRowType(object->PanelType()))
                addRead(r);
            else {
                if (object->HasPanelName())
                    names.insert(foldedName(braced(object->PanelName())));
                if (object->StoredObjectID() != 0)
                    ids.insert(object->StoredObjectID());
            }
        }
        found.clear();
        std::ranges::sort(readRows);
        for (const TSumExtent &sum : index->Sums)
            if (!outdated[size_t(sum.Row)] && sum.Lo <= sum.Hi) {
                const auto it = std::ranges::lower_bound(readRows, sum.Lo);
                if (it != readRows.end() && *it <= sum.Hi)
                    found.push_back(sum.Row);
            }
        if (pending.BalanceRowRead)
            for (int r : index->ResultRows)
                if (!outdated[size_t(r)])
                    found.push_back(r);
        if (!names.isEmpty())
            for (const auto &[r, reads] : index->Formulas)
                if (!outdated[size_t(r)] && std::ranges::any_of(reads, [&](const QString &name) {
                        return names.contains(name);
                    }))
                    found.push_back(r);
        more = more || !found.empty();
    }
    // the columns: those changed and those found outdated when noted; a percent column that
    // relates to a row read or outdated; then every column reading one of them, and onward
    std::vector<char> colRead(size_t(cols), 0);
    std::vector<char> &colOutdated = result.Columns;
    colOutdated.assign(size_t(cols), 0);
    for (int c = 1; c < cols; ++c) {
        const TColObject *column = GetColObject(c);
        if (!column)
            continue;
        colRead[size_t(c)] = pending.ReadColumns.contains(column);
        colOutdated[size_t(c)] =
            pending.OutdatedColumns.contains(column) ||
            (pending.WholeSheet && !qobject_cast<const TColObjHeadline *>(column));
        if (const auto *percent = qobject_cast<const TColObjPercent *>(column);
            percent && !colOutdated[size_t(c)] && !ids.isEmpty()) {
            bool relates = ids.contains(percent->RowID());
            for (int r = 1; r < n && !relates; ++r)
                if (const int id = GetBarGroup(c, r); id != 0)
                    relates = ids.contains(id);
            colOutdated[size_t(c)] = relates;
        }
    }
    std::vector<QList<int>> readBy(static_cast<size_t>(cols));
    for (int c = 1; c < cols; ++c)
        readBy[size_t(c)] = ColumnsReadBy(c);
    for (bool more = true; more;) {
        more = false;
        for (int c = 1; c < cols; ++c) {
            if (colOutdated[size_t(c)])
                continue;
            if (std::ranges::any_of(readBy[size_t(c)], [&](int source) {
                    return colRead[size_t(source)] || colOutdated[size_t(source)];
                })) {
                colOutdated[size_t(c)] = 1;
                more = true;
            }
        }
    }
    return result;
}

TBalanceGrid::TPendingOutdated TBalanceGrid::snapshotOutdated() const
{
    if (fScope.Depth > 0 && !fScope.PendingAtOpen)
        return {};
    return pendingOutdated();
}

bool TBalanceGrid::pendingOutdates(const TRowObject &Row, const TColObject &Column) const
{
    if (!fPending.Any)
        return false;
    if (fOutdatedCache.Revision != fRevision) {
        const TPendingOutdated outdated = pendingOutdated();
        fOutdatedCache.Objects.clear();
        for (size_t r = 0; r < outdated.Rows.size(); ++r)
            if (outdated.Rows[r])
                fOutdatedCache.Objects.insert(GetRowObject(int(r)));
        for (size_t c = 0; c < outdated.Columns.size(); ++c)
            if (outdated.Columns[c])
                fOutdatedCache.Objects.insert(GetColObject(int(c)));
        fOutdatedCache.Revision = fRevision;
    }
    return fOutdatedCache.Objects.contains(&Row) || fOutdatedCache.Objects.contains(&Column);
}

bool TBalanceGrid::markPending(const TBalanceChange &Change)
{
    if (!fPending.Any)
        return false;
    const TPendingOutdated outdated = pendingOutdated();
    fPending = {};
    bool marked = false;
    for (size_t r = 0; r < outdated.Rows.size(); ++r)
        if (TRowObject *row = GetRowObject(int(r)); row && outdated.Rows[r] && row->Executed()) {
            row->SetExecuted(Change, false);
            marked = true;
        }
    for (size_t c = 0; c < outdated.Columns.size(); ++c)
        if (TColObject *column = GetColObject(int(c));
            column && outdated.Columns[c] && column->Executed()) {
            column->SetExecuted(Change, false);
            marked = true;
        }
    return marked;
}
