#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "expression/Evaluate.h"
#include "fixtures/BalanceClientUser.h"
#include "fixtures/BalanceTestChange.h"
#include "fixtures/BalanceTestHost.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uMorvekBasisInfos.h"
#include "makedemo/DemoBalanceReports.h"
#include "makedemo/DemoBalances.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"
#include "tests/balancepanel/BalanceSumWalk.h"
#include "tests/masterdata/SuiteEngine.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <typeinfo>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

// A data column with fixed values per row in place of the queries: counts what it is asked
// and can fail for chosen rows the way a failing query does.
class TCalcFixedColumn : public TColObject
{
public:
    explicit TCalcFixedColumn(TBalanceGrid *Grid, int Col) : TColObject(Grid, Col) {}
    bool SumsValid() const override { return true; }
    bool CalcValid() const override { return true; }
    bool DataColumn() const override { return true; }
    void GetErrorText(QString &Text) const override { Text = ErrorText; }
    void GetValue(TRowObject *Row, QString &Text) override
    {
        ++Calls;
        const int r = Row->TheRow();
        if (OnGetValue)
            OnGetValue(r);
        if (FailingRows.contains(r))
            RaiseBalanceQueryError(u"Fehler bei der Datenabfrage! Überprüfen Sie die "
                                   u"Datenquelle [Testquelle].\r\nVerbindung verloren"_s);
        // by the row's accounts where the test keys them so, with the row's sign as a balance
        // column reads it
        if (!ByAccount.empty() && Row->AccountList().Count() > 0) {
            double sum = 0;
            for (int i = 0; i < Row->AccountList().Count(); ++i) {
                const auto account = ByAccount.find(Row->AccountList().Items(i)->AccountFrom);
                sum += account == ByAccount.end() ? 0 : account->second;
            }
            Text = QString::number(Row->ChangeSign() ? -sum : sum, 'f', 2).replace(u'.', u',');
            return;
        }
        // by the row's name where the test keys them so (rows that move keep their value)
        const auto named = ByName.find(Row->PanelName());
        const auto found = Values.find(r);
        Text = named != ByName.end()   ? QString::number(named->second, 'f', 2)
               : found == Values.end() ? QString()
                                       : QString::number(found->second, 'f', 2);
        Text.replace(u'.', u',');
    }

    std::map<int, double> Values;
    std::map<QString, double> ByName;
    std::map<int, double> ByAccount;
    QList<int> FailingRows;
    QString ErrorText;
    int Calls = 0;
    std::function<void(int)> OnGetValue;
};

// What the display names while the run reads the data.
const QString ReadingStep = u"Lese die Daten..."_s;

// Records what a calculation shows of its progress: each move of the bar is a step (also one
// to a new step of the run, which the display names); the steps since the name last changed.
struct TProgressLog
{
    int starts = 0;
    int finishes = 0;
    int steps = 0;
    QString text;
    int stepsOfText = 0;
    bool cancel = false;
    std::function<void()> onStep;
};

class TRecordingProgress : public Platform::IProgressSink
{
public:
    explicit TRecordingProgress(TProgressLog &log) : fLog(log) {}
    void Start(int, QString caption) override
    {
        ++fLog.starts;
        EXPECT_EQ(caption, u"Berechnung läuft..."_s);
    }
    void Step(int) override
    {
        ++fLog.steps;
        ++fLog.stepsOfText;
        if (fLog.onStep)
            fLog.onStep();
    }
    void SetPosition(int, const QString &text) override
    {
        fLog.text = text;
        fLog.stepsOfText = 0;
        Step(0);
    }
    void Finish() override { ++fLog.finishes; }
    bool Cancelled() override { return fLog.cancel; }

private:
    TProgressLog &fLog;
};

// The displays of a host that records its calculations' progress in Log (the others show
// nothing).
auto calculationProgress(TProgressLog &Log)
{
    return [&Log](TBalanceProgressKind Kind) -> std::unique_ptr<Platform::IProgressSink> {
        if (Kind != TBalanceProgressKind::Calculation)
            return nullptr;
        return std::make_unique<TRecordingProgress>(Log);
    };
}

struct TRowSpec
{
    TRowType type;
    double value = 0;
    int level = 0;
    TEvaluationType showOn = atAlways;
};

class BalanceCalcTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        grid.EndLoading();
        grid.SetColCount(2);
        grid.SetRowCount(2);
        TestHost(grid).Progress = calculationProgress(log);
        data = addColumn<TCalcFixedColumn>(1);
        data->SetCaption(u"Ist"_s);
    }

    template <typename T> T *addColumn(int c)
    {
        if (grid.ColCount() <= c)
            grid.SetColCount(c + 1);
        auto column = std::make_unique<T>(&grid, c);
        T *raw = column.get();
        grid.SetColObject(c, std::move(column));
        return raw;
    }

    TRowObject *addRow(TRowType type, double value = 0, int level = 0)
    {
        const int r = nextRow++;
        if (grid.RowCount() <= r)
            grid.SetRowCount(r + 1);
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(type);
        row->SetPanelLevel(level);
        TRowObject *raw = row.get();
        grid.SetRowObject(r, std::move(row));
        data->Values[r] = value;
        return raw;
    }

    TRowObject *addFormulaRow(const QString &name, const QString &formula)
    {
        TRowObject *row = addRow(ptCalc);
        if (!name.isEmpty())
            row->SetPanelName(name);
        row->SetAccounts(formula);
        return row;
    }

    // A formula column of that caption and name at column c.
    TColObjCalc2 *addFormulaColumn(int c, const QString &name, const QString &expression)
    {
        auto *column = addColumn<TColObjCalc2>(c);
        column->SetCaption(name);
        column->SetColumnName(name);
        column->SetExpression(expression);
        return column;
    }

    double value(int c, int r) const { return grid.GetCellValue(c, r); }
    // The report as an undo snapshot writes it, and every data cell's text, error code and
    // whether its value is current.
    std::pair<QByteArray, QStringList> undoState()
    {
        QStringList shown;
        for (int row = 1; row < grid.RowCount(); ++row)
            for (int c = 1; c < grid.ColCount(); ++c)
                shown << u"%1/%2 %3 %4 %5"_s.arg(c)
                             .arg(row)
                             .arg(grid.Cells(c, row))
                             .arg(grid.GetCellError(c, row))
                             .arg(grid.IsValueCurrent(c, row));
        return std::pair{grid.UndoSnapshotNow().Bytes(), shown};
    }
    // Undo gives back Before and redo After, twice; Undone checks more after each undo.
    void expectUndoAndRedoGiveBack(const std::pair<QByteArray, QStringList> &Before,
                                   const std::pair<QByteArray, QStringList> &After,
                                   const std::function<void()> &Undone = {})
    {
        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_TRUE(grid.Undo());
            EXPECT_TRUE(undoState().first == Before.first);
            EXPECT_EQ(undoState().second, Before.second);
            if (Undone)
                Undone();
            ASSERT_TRUE(grid.Redo());
            EXPECT_TRUE(undoState().first == After.first);
            EXPECT_EQ(undoState().second, After.second);
        }
    }
    // The row of that name.
    int r(const QString &name)
    {
        for (int i = 1; i < grid.RowCount(); ++i)
            if (grid.GetRowObject(i) && grid.GetRowObject(i)->PanelName() == name)
                return i;
        return -1;
    }

    TBalanceGrid grid;
    TCalcFixedColumn *data = nullptr;
    TProgressLog log;
    int nextRow = 1;
};

} // namespace

// ---- step II: profit and loss rows ---------------------------------------------------------

TEST_F(BalanceCalcTest, ProfitAndLossRowsFollowTheBalance)
{
    struct Case
    {
        const char *name;
        std::vector<TRowSpec> balance;
        TRowType lossType;
        TEvaluationType showOn;
        double expected;
    };
    const std::vector<Case> cases = {
        {"loss always", {{ptAccount, 100}, {ptAccount, 50}}, ptLoss, atAlways, -150},
        {"loss positive", {{ptAccount, 100}, {ptAccount, 50}}, ptLoss, atPositive, 0},
        {"loss negative with capital",
         {{ptAccount, 100}, {ptAccount, 50}, {ptCapital, 200}},
         ptLoss,
         atNegative,
         -350},
        {"capital loss always", {{ptCapital, 80}, {ptAccount, -30}}, ptCapitalLoss, atAlways, -30},
        {"capital loss positive",
         {{ptCapital, 80}, {ptAccount, -30}},
         ptCapitalLoss,
         atPositive,
         30},
        {"capital covered", {{ptCapital, 50}, {ptAccount, 30}}, ptCapitalLoss, atAlways, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBalanceGrid &g = grid;
        g.SetRowCount(2);
        nextRow = 1;
        for (const TRowSpec &spec : c.balance)
            addRow(spec.type, spec.value);
        TRowObject *loss = addRow(c.lossType);
        loss->SetPanelShowOn(c.showOn);
        g.UpdateGridData();
        EXPECT_DOUBLE_EQ(value(1, loss->TheRow()), c.expected);
        EXPECT_EQ(g.GetCellError(1, loss->TheRow()), 0);
        EXPECT_EQ(g.Cells(1, loss->TheRow()),
                  TBalanceGrid::FormatValue(*g.GetCellObject(1, loss->TheRow()), QString()));
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

// ---- step IV: sum rows ---------------------------------------------------------------------

TEST_F(BalanceCalcTest, SumRowsWalkTheirLevels)
{
    // a level-0 sum adding downwards over levels 1, 2, 1, 0, 1
    TRowObject *sum = addRow(ptSum, 0, 0);
    sum->SetSumDown(true);
    addRow(ptAccount, 1, 1);
    addRow(ptAccount, 2, 2);
    addRow(ptAccount, 4, 1);
    addRow(ptAccount, 8, 0);
    addRow(ptAccount, 16, 1);
    // an upward sum at level 0 over a nested sum, a text row and a row left out of sums
    TRowObject *inner = addRow(ptSum, 0, 1);
    TRowObject *notSummed = addRow(ptAccount, 1000, 1);
    notSummed->SetNotSummed(true);
    addRow(ptAccount, 32, 2);
    addRow(ptLeft, 0, 2);
    TRowObject *outer = addRow(ptSum, 0, 0);

    grid.UpdateGridData();
    EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), 7);
    // the inner sum at level 1 adds rows of level 2 and up above it: none
    EXPECT_DOUBLE_EQ(value(1, inner->TheRow()), 0);
    // the outer sum stops at the level-0 row and passes over the inner sum row
    EXPECT_DOUBLE_EQ(value(1, outer->TheRow()), 32 + 16);

    sum->SetSumSameLevel(true);
    grid.UpdateGridData();
    // with SumSameLevel the level-0 row is added and the walk goes on to the end
    EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), 1 + 2 + 4 + 8 + 16 + 32);
}

// ---- steps III and V: formulas -------------------------------------------------------------

TEST_F(BalanceCalcTest, FormulaRowChainsSettleOverThePasses)
{
    // R1 = {R2} + 1, R2 = {R3} + 1, ..., the last = 1: each pass settles one more row
    for (const int length : {11, 12}) {
        SCOPED_TRACE(length);
        grid.SetRowCount(1);
        nextRow = 1;
        std::vector<TRowObject *> chain;
        for (int i = 1; i <= length; ++i)
            chain.push_back(
                addFormulaRow(u"R%1"_s.arg(i), i < length ? u"{R%1} + 1"_s.arg(i + 1) : u"1"_s));
        grid.UpdateGridData();
        // 11 rows need 10 passes; of 12 the first stays undefined
        for (int i = length; i >= 1; --i) {
            const int r = chain[size_t(i - 1)]->TheRow();
            if (length == 12 && i == 1) {
                EXPECT_NE(grid.GetCellError(1, r), 0);
                continue;
            }
            EXPECT_EQ(grid.GetCellError(1, r), 0) << i;
            EXPECT_DOUBLE_EQ(value(1, r), length - i + 1) << i;
        }
    }
}

TEST_F(BalanceCalcTest, FormulaRowsReadNamedRowsAboveAndBelow)
{
    TRowObject *a = addRow(ptAccount, 40);
    a->SetPanelName(u"Umsatz"_s);
    TRowObject *above = addFormulaRow(u"Marge"_s, u"{Umsatz} - {Kosten}"_s);
    TRowObject *b = addRow(ptAccount, 15);
    b->SetPanelName(u"Kosten"_s);
    TRowObject *broken = addFormulaRow(QString(), u"{Unbekannt} + 1"_s);
    TRowObject *zero = addFormulaRow(QString(), u"{Umsatz} / 0"_s);

    grid.UpdateGridData();
    EXPECT_DOUBLE_EQ(value(1, above->TheRow()), 25);
    EXPECT_EQ(grid.GetCellError(1, above->TheRow()), 0);
    EXPECT_EQ(grid.Cells(1, above->TheRow()), u"25,00"_s);
    // a name nobody has: the compiler's error stays on the cell
    EXPECT_EQ(grid.GetCellError(1, broken->TheRow()), 7);
    EXPECT_FALSE(grid.GetCellObject(1, broken->TheRow())->HasValue);
    // a fault of the run is a cell without a value and with the fault's code
    EXPECT_EQ(grid.GetCellError(1, zero->TheRow()), 1);
    EXPECT_TRUE(std::isnan(value(1, zero->TheRow())));
    EXPECT_TRUE(grid.Cells(1, zero->TheRow()).isEmpty());
}

// A recalculation is one undo step, also where its formulas fail: the errors it writes take
// no snapshot of the half-computed sheet, so its undo brings back the sheet before it byte
// for byte, and the redo the one after it.
TEST(BalanceCalcUndoTest, ARecalculationIsOneUndoStepAlsoWhereItsFormulasFail)
{
    Responder().Reset();
    RegisterBalancePanelClasses();
    TBalanceGrid grid;
    grid.EndLoading();
    grid.SetMayEdit(true);
    TestHost(grid).Clock = [] { return 46000.5; };
    // a typed value and formula columns over it, two of which fail in the run
    const struct
    {
        const char16_t *formula;
        bool fails;
    } columns[] = {
        {u"{Korr} / 0", true}, {u"{Korr} * 2", false}, {u"{Korr} / ({Korr} - 40)", true}};
    grid.SetColCount(int(std::size(columns)) + 2);
    grid.SetRowCount(2);
    auto manual = std::make_unique<TColObjManual>(&grid, 1);
    manual->SetColumnName(u"Korr"_s);
    grid.SetColObject(1, std::move(manual));
    for (int c = 2; c < grid.ColCount(); ++c) {
        auto formula = std::make_unique<TColObjCalc2>(&grid, c);
        formula->SetExpression(QString::fromUtf16(columns[c - 2].formula));
        grid.SetColObject(c, std::move(formula));
    }
    auto row = std::make_unique<TRowObject>(&grid);
    row->SetPanelType(ptAccount);
    grid.SetRowObject(1, std::move(row));
    grid.SetCells(1, 1, u"40"_s);
    grid.ClearUndo();
    const QByteArray before = grid.UndoSnapshotNow().Bytes();

    grid.UpdateGridData();
    for (int c = 2; c < grid.ColCount(); ++c)
        EXPECT_EQ(grid.GetCellError(c, 1) != 0, columns[c - 2].fails) << c;
    EXPECT_DOUBLE_EQ(grid.GetCellValue(3, 1), 80);
    ASSERT_EQ(grid.UndoCount(), 1);
    EXPECT_TRUE(grid.UndoSnapshot(0) == before);
    const auto shown = [&grid] {
        QStringList cells;
        for (int c = 1; c < grid.ColCount(); ++c)
            cells << grid.Cells(c, 1);
        return cells;
    };
    const QStringList computed = shown();
    EXPECT_FALSE(grid.UndoSnapshotNow().Bytes() == before);

    ASSERT_TRUE(grid.Undo());
    EXPECT_TRUE(grid.UndoSnapshotNow().Bytes() == before);
    for (int c = 2; c < grid.ColCount(); ++c)
        EXPECT_EQ(grid.GetCellError(c, 1), 0) << c;
    // the stream keeps no error codes: the redo brings back what the cells show
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(shown(), computed);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u" | "_s).toStdString();
}

TEST_F(BalanceCalcTest, FormulaColumnsComputeRowsAndSumRows)
{
    data->SetColumnName(u"Ist"_s);
    auto *formula = addColumn<TColObjCalc2>(2);
    formula->SetExpression(u"{Ist} * 2"_s);
    formula->SetColumnName(u"Doppelt"_s);
    auto *second = addColumn<TColObjCalc2>(3);
    second->SetExpression(u"{Doppelt} + 1"_s);
    second->SetSumsValid(false);
    TRowObject *r1 = addRow(ptAccount, 10, 1);
    TRowObject *r2 = addRow(ptAccount, 5, 1);
    TRowObject *sum = addRow(ptSum, 0, 0);

    grid.UpdateGridData();
    EXPECT_DOUBLE_EQ(value(2, r1->TheRow()), 20);
    EXPECT_DOUBLE_EQ(value(3, r1->TheRow()), 21);
    EXPECT_DOUBLE_EQ(value(2, r2->TheRow()), 10);
    // a formula column with sums adds its rows; one without evaluates on the sum row
    EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), 15);
    EXPECT_DOUBLE_EQ(value(2, sum->TheRow()), 30);
    EXPECT_DOUBLE_EQ(value(3, sum->TheRow()), 31);
}

TEST_F(BalanceCalcTest, TotalsEqualTheRowsTheyShowOnceTheFormulaRowsHaveSettled)
{
    // A = 10; F2 = {A} + 5 = 15; F1 = {F2} * 2 = 30 names a formula row below it; the sum
    // S over them is 55, and G = {S} / 5 reads the sum; a formula column without sums
    // doubles the sum
    data->SetColumnName(u"Ist"_s);
    auto *twice = addColumn<TColObjCalc2>(2);
    twice->SetExpression(u"{Ist} * 2"_s);
    twice->SetSumsValid(false);
    enum Place { SumAbove, SumBelow, ReaderAbove };
    for (const Place place : {SumAbove, SumBelow, ReaderAbove}) {
        SCOPED_TRACE(int(place));
        grid.SetRowCount(1);
        nextRow = 1;
        TRowObject *reader = nullptr;
        if (place == ReaderAbove)
            reader = addFormulaRow(u"G"_s, u"{S} / 5"_s);
        TRowObject *sum = nullptr;
        if (place == SumAbove) {
            sum = addRow(ptSum, 0, 0);
            sum->SetSumDown(true);
        }
        addRow(ptAccount, 10, 1)->SetPanelName(u"A"_s);
        TRowObject *f1 = addFormulaRow(u"F1"_s, u"{F2} * 2"_s);
        f1->SetPanelLevel(1);
        TRowObject *f2 = addFormulaRow(u"F2"_s, u"{A} + 5"_s);
        f2->SetPanelLevel(1);
        if (place != SumAbove)
            sum = addRow(ptSum, 0, 0);
        sum->SetPanelName(u"S"_s);
        if (place != ReaderAbove)
            reader = addFormulaRow(u"G"_s, u"{S} / 5"_s);

        grid.UpdateGridData();
        EXPECT_DOUBLE_EQ(value(1, f1->TheRow()), 30);
        EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), 55);
        EXPECT_EQ(grid.Cells(1, sum->TheRow()), u"55,00"_s);
        EXPECT_DOUBLE_EQ(value(1, reader->TheRow()), 11);
        EXPECT_EQ(grid.GetCellError(1, reader->TheRow()), 0);
        EXPECT_DOUBLE_EQ(value(2, sum->TheRow()), 110);
        EXPECT_EQ(BalanceSumWalk::ExpectTotalsOfTheShownRows(grid), 1);
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(BalanceCalcTest, AFormulaRowReadsTheSumRowOfAFormulaColumnWithoutSumsAsItIsShown)
{
    // "{SUM} + 0" in a formula column "{IST} * 2" that evaluates its formula on the sum rows:
    // the sum row above the formula row, below it, and above it with a total that changes
    // only once the formula rows it adds have settled
    data->SetColumnName(u"IST"_s);
    auto *twice = addColumn<TColObjCalc2>(2);
    twice->SetExpression(u"{IST} * 2"_s);
    twice->SetSumsValid(false);
    const double a = 4000;
    const double b = 6684.32;
    enum Place { SumAbove, SumBelow, SumSettlesLate };
    for (const Place place : {SumAbove, SumBelow, SumSettlesLate}) {
        SCOPED_TRACE(int(place));
        grid.SetRowCount(1);
        nextRow = 1;
        TRowObject *reader = nullptr;
        if (place == SumBelow)
            reader = addFormulaRow(u"G"_s, u"{SUM} + 0"_s);
        addRow(ptAccount, a, 1)->SetPanelName(u"A"_s);
        addRow(ptAccount, b, 1);
        double total = a + b;
        if (place == SumSettlesLate) {
            // F1 names F2 below it: it gets its value only in the passes, and the total with it
            addFormulaRow(u"F1"_s, u"{F2} * 2"_s)->SetPanelLevel(1);
            addFormulaRow(u"F2"_s, u"{A} + 5"_s)->SetPanelLevel(1);
            total += (a + 5) * 3;
        }
        TRowObject *sum = addRow(ptSum, 0, 0);
        sum->SetPanelName(u"SUM"_s);
        if (place != SumBelow)
            reader = addFormulaRow(u"G"_s, u"{SUM} + 0"_s);

        grid.UpdateGridData();
        EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), total);
        EXPECT_DOUBLE_EQ(value(2, sum->TheRow()), total * 2);
        // every cell of the formula row is its formula over the cells shown
        for (int c : {1, 2}) {
            SCOPED_TRACE(c);
            EXPECT_EQ(grid.GetCellError(c, reader->TheRow()), 0);
            EXPECT_DOUBLE_EQ(value(c, reader->TheRow()), value(c, sum->TheRow()) + 0);
            EXPECT_EQ(grid.Cells(c, reader->TheRow()), grid.Cells(c, sum->TheRow()));
        }
        BalanceSumWalk::ExpectTotalsOfTheShownRows(grid);
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(BalanceCalcTest, AFormulaRowLeftUnsettledAfterTheTenPassesHasNoValue)
{
    // R1 = {R2} + 1, ..., R12 = 1 under a sum: the first row needs an eleventh pass
    std::vector<TRowObject *> chain;
    for (int i = 1; i <= 12; ++i) {
        chain.push_back(
            addFormulaRow(u"R%1"_s.arg(i), i < 12 ? u"{R%1} + 1"_s.arg(i + 1) : u"1"_s));
        chain.back()->SetPanelLevel(1);
    }
    // and two rows that name each other never settle
    addFormulaRow(u"X"_s, u"{Y} + 1"_s)->SetPanelLevel(1);
    addFormulaRow(u"Y"_s, u"{X} + 1"_s)->SetPanelLevel(1);
    TRowObject *sum = addRow(ptSum, 0, 0);

    grid.UpdateGridData();
    for (int r : {chain[0]->TheRow(), r(u"X"_s), r(u"Y"_s)}) {
        EXPECT_EQ(grid.GetCellError(1, r), ExprError::VariableUndefined) << r;
        EXPECT_FALSE(grid.GetCellObject(1, r)->HasValue) << r;
        EXPECT_TRUE(grid.Cells(1, r).isEmpty()) << r;
    }
    EXPECT_DOUBLE_EQ(value(1, chain[1]->TheRow()), 11);
    // a total over rows without a value is none either: it carries their mark
    EXPECT_FALSE(grid.GetCellObject(1, sum->TheRow())->HasValue);
    EXPECT_EQ(grid.GetCellError(1, sum->TheRow()), ExprError::VariableUndefined);
    EXPECT_TRUE(grid.Cells(1, sum->TheRow()).isEmpty());
    BalanceSumWalk::ExpectTotalsOfTheShownRows(grid);
}

TEST_F(BalanceCalcTest, APercentCellOfARowWithoutAValueIsEmpty)
{
    // every row relates to the sum row; X and Y name each other and never settle, the third
    // formula row does not compile
    data->SetColumnName(u"Ist"_s);
    auto *percent = addColumn<TColObjPercent>(2);
    percent->SetColumn(u"Ist"_s);
    TRowObject *account = addRow(ptAccount, 250, 1);
    TRowObject *x = addFormulaRow(u"X"_s, u"{Y} + 1"_s);
    TRowObject *y = addFormulaRow(u"Y"_s, u"{X} + 1"_s);
    TRowObject *broken = addFormulaRow(QString(), u"(1 + "_s);
    for (TRowObject *row : {x, y, broken})
        row->SetPanelLevel(1);
    TRowObject *sum = addRow(ptSum, 0, 0);
    for (int r = 1; r < grid.RowCount(); ++r)
        grid.SetBarGroup(2, r, sum->GetObjectID());

    grid.UpdateGridData();
    for (const TRowObject *row : {x, y, broken}) {
        const int r = row->TheRow();
        SCOPED_TRACE(r);
        ASSERT_FALSE(grid.GetCellObject(1, r)->HasValue);
        EXPECT_TRUE(grid.Cells(2, r).isEmpty()) << grid.Cells(2, r).toStdString();
        EXPECT_FALSE(grid.GetCellObject(2, r)->HasValue);
        EXPECT_NE(grid.GetCellError(2, r), 0);
    }
    // the sum over rows without a value has none, and a percentage of it none either
    EXPECT_FALSE(grid.GetCellObject(1, sum->TheRow())->HasValue);
    for (const TRowObject *row : {account, sum}) {
        EXPECT_TRUE(grid.Cells(2, row->TheRow()).isEmpty());
        EXPECT_FALSE(grid.GetCellObject(2, row->TheRow())->HasValue);
        EXPECT_NE(grid.GetCellError(2, row->TheRow()), 0);
    }
    // without those rows the account is the whole sum again
    for (TRowObject *row : {x, y, broken})
        row->SetNotSummed(true);
    grid.UpdateGridData();
    EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), 250);
    EXPECT_DOUBLE_EQ(value(2, account->TheRow()), 100);
    EXPECT_DOUBLE_EQ(value(2, sum->TheRow()), 100);
}

// ---- the run ---------------------------------------------------------------------------------

TEST_F(BalanceCalcTest, NotSummedRowsRepeatTheRunExactlyOnce)
{
    addRow(ptAccount, 10);
    TRowObject *text = addRow(ptLeft);
    grid.UpdateGridData();
    EXPECT_EQ(log.starts, 1);
    const int callsOfOneRun = data->Calls;
    EXPECT_EQ(callsOfOneRun, 2); // the data cell and the text row

    text->SetNotSummed(true);
    data->Calls = 0;
    grid.UpdateGridData();
    // one display for both
    EXPECT_EQ(log.starts, 2);
    EXPECT_EQ(log.finishes, 2);
    // the second run asks only the text row again: the data cell is current
    EXPECT_EQ(data->Calls, callsOfOneRun + 1);
}

TEST_F(BalanceCalcTest, LockedOrFaultyColumnsChangeNothing)
{
    TRowObject *row = addRow(ptAccount, 10);
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_UpdateGrid = true; });
    SetGridChanged(grid, false);
    grid.UpdateGridData();
    EXPECT_EQ(data->Calls, 0);
    EXPECT_EQ(log.starts, 0);
    EXPECT_FALSE(grid.Changed());

    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_UpdateGrid = false; });
    data->ErrorText = u"Spalte Ist: kein Zeitraum"_s;
    std::vector<std::array<int, 4>> selected;
    QObject::connect(&grid, &TBalanceGrid::OnSelectCells, [&](int l, int t, int r, int b) {
        selected.push_back({l, t, r, b});
    });
    const TBalanceCalcResult result = grid.UpdateGridData();
    EXPECT_EQ(data->Calls, 0);
    EXPECT_EQ(log.starts, 0);
    EXPECT_FALSE(row->Executed());
    EXPECT_EQ(result.Outcome, TBalanceCalcOutcome::NotReady);
    EXPECT_EQ(BalanceCalcMessages(result), QStringList{u"Spalte Ist: kein Zeitraum\r\n"_s});
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], (std::array<int, 4>{1, 1, 1, grid.RowCount() - 1}));
}

TEST_F(BalanceCalcTest, ProgressIsClosedOnEveryWayOut)
{
    addRow(ptAccount, 10);
    addRow(ptAccount, 20);

    // a second request while the run processes events does nothing
    int nested = 0;
    log.onStep = [&] {
        ++nested;
        grid.UpdateGridData();
    };
    grid.UpdateGridData();
    EXPECT_GE(nested, 1);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.finishes, 1);
    EXPECT_FALSE(grid.Calculating());

    // cancelled: the rows are not current afterwards
    log.onStep = [&] { grid.CancelCalculation(); };
    MarkExecuted(*grid.GetRowObject(1), false);
    grid.UpdateGridData();
    EXPECT_EQ(log.finishes, 2);
    EXPECT_FALSE(grid.GetRowObject(1)->Executed());
    EXPECT_FALSE(grid.Calculating());

    // a column that raises something unexpected: the error goes on, the window closes
    log.onStep = nullptr;
    data->OnGetValue = [](int) { throw std::runtime_error("kaputt"); };
    EXPECT_THROW(grid.UpdateGridData(), std::runtime_error);
    EXPECT_EQ(log.finishes, 3);
    EXPECT_FALSE(grid.Calculating());
}

// A calculation is cancelled one way, whether the host asks or its progress display says so:
// the run stops at the next cell and says it was cancelled; a cancel while none runs is
// forgotten by the next.
TEST_F(BalanceCalcTest, TheHostsAndTheDisplaysCancelGoOneWay)
{
    TRowObject *first = addRow(ptAccount, 10);
    TRowObject *second = addRow(ptAccount, 20);
    using enum TBalanceCalcOutcome;
    const struct Case
    {
        const char *name;
        bool byHost, byDisplay, beforeTheRun;
        TBalanceCalcOutcome outcome;
    } cases[] = {
        {"by the host", true, false, false, Cancelled},
        {"by its display", false, true, false, Cancelled},
        {"before the run", false, false, true, Completed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (TRowObject *row : {first, second})
            MarkExecuted(*row, false);
        log.cancel = false;
        const int stepsBefore = log.steps;
        bool cancelledInRun = false;
        log.onStep = [&] {
            if (c.byHost)
                grid.CancelCalculation();
            log.cancel = c.byDisplay;
            cancelledInRun = cancelledInRun || grid.CalculationCancelled();
        };
        if (c.beforeTheRun)
            grid.CancelCalculation();

        const TBalanceCalcResult result = grid.UpdateGridData();

        EXPECT_EQ(result.Outcome, c.outcome);
        const bool cancelled = c.outcome == Cancelled;
        // the first step's cancel ends the run
        if (cancelled)
            EXPECT_EQ(log.steps - stepsBefore, 1);
        else
            EXPECT_GT(log.steps - stepsBefore, 1);
        EXPECT_EQ(cancelledInRun, c.byHost);
        for (TRowObject *row : {first, second})
            EXPECT_EQ(row->Executed(), !cancelled);
        EXPECT_FALSE(grid.CalculationCancelled());
        EXPECT_FALSE(grid.Calculating());
    }
    log.cancel = false;
    log.onStep = nullptr;
}

TEST_F(BalanceCalcTest, AFailingDataSourceMarksItsCellsAndGivesOneMessage)
{
    data->SetColumnName(u"Ist"_s);
    auto *formula = addColumn<TColObjCalc2>(2);
    formula->SetExpression(u"{Ist} + 1"_s);
    TRowObject *good = addRow(ptAccount, 10, 1);
    TRowObject *bad1 = addRow(ptAccount, 20, 1);
    TRowObject *bad2 = addRow(ptAccount, 30, 1);
    TRowObject *sum = addRow(ptSum, 0, 0);
    TRowObject *loss = addRow(ptLoss);
    data->FailingRows = {bad1->TheRow(), bad2->TheRow()};

    const TBalanceCalcResult result = grid.UpdateGridData();
    EXPECT_EQ(grid.GetCellError(1, good->TheRow()), 0);
    EXPECT_DOUBLE_EQ(value(1, good->TheRow()), 10);
    for (const TRowObject *row : {bad1, bad2, sum, loss}) {
        EXPECT_EQ(grid.GetCellError(1, row->TheRow()), CellErrorFailedValue) << row->TheRow();
        EXPECT_TRUE(grid.Cells(1, row->TheRow()).isEmpty());
    }
    // a formula over a failed cell is no valid-looking number either
    EXPECT_EQ(grid.GetCellError(2, bad1->TheRow()), CellErrorFailedValue);
    EXPECT_EQ(grid.GetCellError(2, sum->TheRow()), CellErrorFailedValue);
    EXPECT_EQ(grid.GetCellError(2, good->TheRow()), 0);
    const QStringList messages = BalanceCalcMessages(result);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"[Testquelle]"_s));
    EXPECT_TRUE(messages[0].contains(u"Verbindung verloren"_s));
    EXPECT_EQ(messages[0].count(u"Verbindung verloren"_s), 1);
}

// The user's stop while a statement waits for the database gives the statement up: the cell
// whose read was abandoned keeps the value it had, not current like the rest of the run, and
// what reads it keeps reading that value.
TEST_F(BalanceCalcTest, ACellWhoseReadTheStopAbandonedKeepsItsValue)
{
    data->SetColumnName(u"Ist"_s);
    auto *formula = addColumn<TColObjCalc2>(2);
    formula->SetExpression(u"{Ist} + 1"_s);
    TRowObject *first = addRow(ptAccount, 10, 1);
    TRowObject *abandoned = addRow(ptAccount, 20, 1);
    TRowObject *sum = addRow(ptSum, 0, 0);
    ASSERT_EQ(grid.UpdateGridData().Outcome, TBalanceCalcOutcome::Completed);
    const int r = abandoned->TheRow();
    const QString text = grid.Cells(1, r);
    ASSERT_DOUBLE_EQ(value(1, r), 20);

    // the wait given up by the stop: the run is cancelled, the statement fails
    data->Values[r] = 99;
    data->FailingRows = {r};
    data->OnGetValue = [&](int row) {
        if (row == r)
            grid.CancelCalculation();
    };
    const TBalanceCalcResult result = grid.UpdateGridData();
    data->OnGetValue = nullptr;
    data->FailingRows.clear();
    EXPECT_EQ(result.Outcome, TBalanceCalcOutcome::Cancelled);
    EXPECT_TRUE(grid.GetCellObject(1, r)->HasValue);
    EXPECT_DOUBLE_EQ(value(1, r), 20);
    EXPECT_EQ(grid.Cells(1, r), text);
    EXPECT_EQ(grid.GetCellError(1, r), 0);
    EXPECT_FALSE(grid.IsValueCurrent(1, r));
    // its readers as they were: the sum of both and the formula over it
    EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), 30);
    EXPECT_DOUBLE_EQ(value(2, r), 21);
    EXPECT_DOUBLE_EQ(value(1, first->TheRow()), 10);
}

TEST_F(BalanceCalcTest, TheRunGivesItsOutcomeAsAValueAndShowsNothing)
{
    const QString failure = u"Fehler bei der Datenabfrage! Überprüfen Sie die Datenquelle "
                            u"[Testquelle].\r\nVerbindung verloren"_s;
    const QString notReady = u"Spalte Ist: kein Zeitraum"_s;
    TRowObject *account = addRow(ptAccount, 10);
    TRowObject *second = addRow(ptAccount, 20);
    TRowObject *loss = addRow(ptLoss);
    using enum TBalanceCalcOutcome;
    const struct Case
    {
        const char *name;
        bool locked, cancel, failing, changeSign;
        QString errorText;
        TBalanceCalcOutcome outcome;
        QStringList failed;
        QList<TBalanceColumnNotReady> notReady;
    } cases[] = {
        {"completed", false, false, false, false, {}, Completed, {}, {}},
        {"cancelled", false, true, false, false, {}, Cancelled, {}, {}},
        {"a failed source", false, false, true, false, {}, Completed, {failure}, {}},
        {"a sign conflict", false, false, false, true, {}, Completed, {}, {}},
        {"a column not ready", false, false, false, false, notReady, NotReady, {}, {{1, notReady}}},
        {"locked", true, false, false, false, {}, Skipped, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Responder().Reset();
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.Lock_UpdateGrid = c.locked; });
        data->ErrorText = c.errorText;
        data->FailingRows = c.failing ? QList<int>{second->TheRow()} : QList<int>{};
        account->SetChangeSign(c.changeSign);
        log.onStep = [&] {
            if (c.cancel)
                grid.CancelCalculation();
        };

        const TBalanceCalcResult result = grid.UpdateGridData();
        EXPECT_EQ(result.Outcome, c.outcome);
        EXPECT_EQ(result.FailedSources, c.failed);
        EXPECT_EQ(result.NotReadyColumns, c.notReady);
        EXPECT_EQ(result.SignConflict.ChangedSignRows,
                  c.changeSign ? QList<int>{account->TheRow()} : QList<int>{});
        EXPECT_EQ(result.SignConflict.ProfitLossRows,
                  c.changeSign ? QList<int>{loss->TheRow()} : QList<int>{});
        // the host shows what there is to say
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u" | "_s).toStdString();
    }
}

// ---- ApplyEvaluation and ValidateBalanceSheet
// ----------------------------------------------------

TEST_F(BalanceCalcTest, ApplyEvaluationWritesTheResultByItsKind)
{
    addRow(ptCalc);
    TEvaluate E;
    E.SetFormatDouble(u"%.2n"_s);
    E.VariablenList().AddVariable(u"{Offen}"_s, erDouble, 5)->SetInvalid(true);
    struct Case
    {
        QString expression;
        int error;
        bool hasValue;
        QString text;
    };
    const std::vector<Case> cases = {
        {u"1234.5 * 2"_s, 0, true, u"2.469,00"_s},
        {u"1 / 0"_s, 1, false, QString()},
        // a number computed from an undefined variable is no value
        {u"{Offen} + 1"_s, ExprError::VariableUndefined, false, QString()},
        {u"\"Text\""_s, 0, false, u"Text"_s},
        {u"(1 + "_s, -1, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        E.SetExpression(c.expression);
        {
            const TBalanceChangeScope change(grid, u"Test");
            grid.ApplyEvaluation(change.Change(), 1, 1, E);
        }
        // -1: the compiler's own code, whatever it is
        const int expectedError = c.error >= 0 ? c.error : E.Error();
        if (c.error < 0) {
            EXPECT_GT(expectedError, 1);
        }
        EXPECT_EQ(grid.GetCellError(1, 1), expectedError);
        EXPECT_EQ(grid.GetCellObject(1, 1)->HasValue, c.hasValue);
        EXPECT_EQ(grid.Cells(1, 1), c.text);
    }
}

TEST_F(BalanceCalcTest, ValidateNamesTheReversedSignsBesideProfitAndLossRows)
{
    TRowObject *account = addRow(ptAccount);
    account->SetChangeSign(true);
    EXPECT_TRUE(grid.ValidateBalanceSheet().IsEmpty()); // no profit and loss row
    TRowObject *loss = addRow(ptLoss);
    const TBalanceSignConflict conflict = grid.ValidateBalanceSheet();
    EXPECT_EQ(conflict.ChangedSignRows, QList<int>{account->TheRow()});
    EXPECT_EQ(conflict.ProfitLossRows, QList<int>{loss->TheRow()});

    // a row left out of the sums reverses nothing the profit and loss rows read
    account->SetNotSummed(true);
    EXPECT_TRUE(grid.ValidateBalanceSheet().IsEmpty());
    EXPECT_TRUE(Responder().messages.isEmpty());
}

// ---- steps I, VI and VII: manual, difference and percent columns ---------------------------

TEST_F(BalanceCalcTest, ManualDifferenceAndPercentColumnsReadFinishedValues)
{
    data->SetColumnName(u"Ist"_s);
    auto *manual = addColumn<TColObjManual>(2);
    manual->SetCaption(u"Korrektur"_s);
    auto *difference = addColumn<TColObjCalc>(3);
    difference->SetColumn1(u"Ist"_s);
    difference->SetColumn2(u"Korrektur"_s);
    difference->SetOP(1); // "+"
    auto *percent = addColumn<TColObjPercent>(4);
    percent->SetColumn(u"Ist"_s);
    TRowObject *first = addRow(ptAccount, 10, 1);
    TRowObject *second = addRow(ptAccount, 40, 1);
    TRowObject *sum = addRow(ptSum, 0, 0);
    grid.SetCells(2, first->TheRow(), u"12,5"_s);
    grid.SetCells(2, second->TheRow(), u"abc"_s);
    grid.SetBarGroup(4, first->TheRow(), second->GetObjectID());
    grid.SetBarGroup(4, sum->TheRow(), second->GetObjectID());

    grid.UpdateGridData();
    // manual cells: a number becomes the value, other text stays without one
    EXPECT_DOUBLE_EQ(value(2, first->TheRow()), 12.5);
    EXPECT_EQ(grid.Cells(2, first->TheRow()), u"12,5"_s);
    EXPECT_EQ(grid.Cells(2, second->TheRow()), u"abc"_s);
    EXPECT_FALSE(grid.GetCellObject(2, second->TheRow())->HasValue);
    // the difference column adds the two, the percent column relates to the second row
    EXPECT_DOUBLE_EQ(value(3, first->TheRow()), 22.5);
    EXPECT_DOUBLE_EQ(value(4, first->TheRow()), 25);
    EXPECT_DOUBLE_EQ(value(4, sum->TheRow()), 125);
    // a row without a reference has no percentage
    EXPECT_FALSE(grid.GetCellObject(4, second->TheRow())->HasValue);
    EXPECT_TRUE(grid.Cells(4, second->TheRow()).isEmpty());
}

TEST_F(BalanceCalcTest, ADifferenceColumnsSumRowAddsTheCellsItShows)
{
    // the difference column stands left of its second operand: the query step computes it
    // before that column is read
    auto *difference = addColumn<TColObjCalc>(2);
    difference->SetColumn1(u"Ist"_s);
    difference->SetColumn2(u"Plan"_s);
    auto *plan = addColumn<TCalcFixedColumn>(3);
    plan->SetCaption(u"Plan"_s);
    struct Case
    {
        int op;
        std::vector<std::pair<double, double>> rows; // Ist, Plan
        std::vector<QString> shown;
        QString total;
    };
    const std::vector<Case> cases = {
        {0, {{100, 30}, {50, 80}, {20, 0}}, {u"70,00"_s, u"-30,00"_s, u"20,00"_s}, u"60,00"_s},
        {3, {{100, 40}, {50, 0}, {30, 60}}, {u"2,50"_s, QString(), u"0,50"_s}, u"3,00"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        difference->SetOP(c.op);
        grid.SetRowCount(1);
        nextRow = 1;
        std::vector<int> rows;
        for (const auto &[ist, planned] : c.rows) {
            rows.push_back(addRow(ptAccount, ist, 1)->TheRow());
            plan->Values[rows.back()] = planned;
        }
        TRowObject *sum = addRow(ptSum, 0, 0);
        grid.UpdateGridData();
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(grid.Cells(2, rows[i]), c.shown[i]) << i;
        EXPECT_EQ(grid.Cells(2, sum->TheRow()), c.total);
        EXPECT_EQ(BalanceSumWalk::ExpectTotalsOfTheShownRows(grid), 3);
    }
}

TEST_F(BalanceCalcTest, ADifferenceColumnsProfitAndLossRowFollowsItsCells)
{
    // the difference column stands left of its second operand, which the query step reads
    // after it: its loss row and its total still add the differences it shows
    auto *difference = addColumn<TColObjCalc>(2);
    difference->SetColumn1(u"Ist"_s);
    difference->SetColumn2(u"Plan"_s);
    auto *plan = addColumn<TCalcFixedColumn>(3);
    plan->SetCaption(u"Plan"_s);
    const int first = addRow(ptAccount, 100, 1)->TheRow();
    plan->Values[first] = 30;
    const int second = addRow(ptAccount, 50, 1)->TheRow();
    plan->Values[second] = 80;
    const int loss = addRow(ptLoss, 0, 1)->TheRow();
    const int sum = addRow(ptSum, 0, 0)->TheRow();

    grid.UpdateGridData();
    EXPECT_EQ(grid.Cells(2, first), u"70,00"_s);
    EXPECT_EQ(grid.Cells(2, second), u"-30,00"_s);
    EXPECT_EQ(grid.Cells(2, loss), u"-40,00"_s);
    EXPECT_EQ(grid.Cells(2, sum), u"0,00"_s);
    EXPECT_EQ(BalanceSumWalk::ExpectTotalsOfTheShownRows(grid), 3);
}

TEST_F(BalanceCalcTest, ADifferenceColumnDividingByZeroShowsAnEmptyCellWithoutAValue)
{
    auto *plan = addColumn<TCalcFixedColumn>(2);
    plan->SetCaption(u"Plan"_s);
    auto *quotient = addColumn<TColObjCalc>(3);
    quotient->SetColumn1(u"Ist"_s);
    quotient->SetColumn2(u"Plan"_s);
    quotient->SetOP(3);
    TRowObject *zero = addRow(ptAccount, 100, 1);
    plan->Values[zero->TheRow()] = 0;
    TRowObject *half = addRow(ptAccount, 50, 1);
    plan->Values[half->TheRow()] = 25;
    TRowObject *sum = addRow(ptSum, 0, 0);

    grid.UpdateGridData();
    const TCellObject &undefined = *grid.GetCellObject(3, zero->TheRow());
    EXPECT_TRUE(grid.Cells(3, zero->TheRow()).isEmpty());
    EXPECT_FALSE(undefined.HasValue);
    EXPECT_EQ(undefined.ErrorCode, 0);
    EXPECT_EQ(grid.Cells(3, half->TheRow()), u"2,00"_s);
    // not summed
    EXPECT_EQ(grid.Cells(3, sum->TheRow()), u"2,00"_s);
    // "%" with a zero divisor stays 100 %
    quotient->SetOP(4);
    grid.UpdateGridData();
    EXPECT_DOUBLE_EQ(value(3, zero->TheRow()), 100);
}

TEST_F(BalanceCalcTest, AFormulaColumnReadingADifferenceOrPercentColumnReadsWhatItShows)
{
    // Ist, Plus = {Ist} + 10, Abw = Ist - Plus, Anteil = Ist in % of the sum row; then a
    // formula column over Abw or Anteil, and a difference column Quote + Ist over that
    data->SetColumnName(u"Ist"_s);
    auto *plus = addColumn<TColObjCalc2>(2);
    plus->SetCaption(u"Plus"_s);
    plus->SetExpression(u"{Ist} + 10"_s);
    auto *abw = addColumn<TColObjCalc>(3);
    abw->SetColumnName(u"Abw"_s);
    abw->SetColumn1(u"Ist"_s);
    abw->SetColumn2(u"Plus"_s);
    auto *share = addColumn<TColObjPercent>(4);
    share->SetColumnName(u"Anteil"_s);
    share->SetColumn(u"Ist"_s);
    auto *quote = addColumn<TColObjCalc2>(5);
    quote->SetCaption(u"Quote"_s);
    auto *rest = addColumn<TColObjCalc>(6);
    rest->SetColumn1(u"Quote"_s);
    rest->SetColumn2(u"Ist"_s);
    rest->SetOP(1); // "+"
    const auto ofAbw = [this](int r) { return value(3, r) / value(1, r) * 100; };
    const auto ofShare = [this](int r) { return value(4, r) * 2; };
    struct Case
    {
        QString expression;
        bool sums;
        // the formula over a row's Ist and the total of Ist
        std::function<double(double, double)> expected;
        // the formula over the cells row r shows
        std::function<double(int)> shown;
    };
    const std::vector<Case> cases = {
        {u"{Abw} / {Ist} * 100"_s, true,
         [](double ist, double) { return (ist - (ist + 10)) / ist * 100; }, ofAbw},
        {u"{Abw} / {Ist} * 100"_s, false,
         [](double ist, double) { return (ist - (ist + 10)) / ist * 100; }, ofAbw},
        // the percent cell holds the percentage as it shows it, with two decimals
        {u"{Anteil} * 2"_s, true,
         [](double ist, double total) { return std::round(ist / total * 10000) / 100 * 2; },
         ofShare},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression.toStdString() + (c.sums ? " with sums" : ""));
        quote->SetExpression(c.expression);
        quote->SetSumsValid(c.sums);
        grid.SetRowCount(1);
        nextRow = 1;
        TRowObject *a = addRow(ptAccount, 100, 1);
        a->SetPanelName(u"A"_s);
        TRowObject *b = addRow(ptAccount, 40, 1);
        TRowObject *f = addFormulaRow(u"F"_s, u"{A} + 1"_s);
        f->SetPanelLevel(1);
        TRowObject *sum = addRow(ptSum, 0, 0);
        for (int r = 1; r < grid.RowCount(); ++r)
            grid.SetBarGroup(4, r, sum->GetObjectID());

        // each run computes the same cells
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            grid.UpdateGridData();
            const double total = value(1, sum->TheRow());
            EXPECT_DOUBLE_EQ(total, 100 + 40 + 101);
            for (const TRowObject *row : {a, b}) {
                const int r = row->TheRow();
                EXPECT_DOUBLE_EQ(value(5, r), c.expected(value(1, r), total)) << r;
                EXPECT_DOUBLE_EQ(value(5, r), c.shown(r)) << r;
                EXPECT_EQ(grid.Cells(5, r), Format(u"%.2n"_s, {value(5, r)})) << r;
            }
            // the formula row in the formula column reads the row's new cell
            EXPECT_DOUBLE_EQ(value(5, f->TheRow()), value(5, a->TheRow()) + 1);
            // the sum row adds the rows, or evaluates the formula over its own cells
            const int s = sum->TheRow();
            if (c.sums)
                EXPECT_DOUBLE_EQ(value(5, s), value(5, a->TheRow()) + value(5, b->TheRow()) +
                                                  value(5, f->TheRow()));
            else
                EXPECT_DOUBLE_EQ(value(5, s), c.shown(s));
            // and the difference column over the formula column reads it as it is shown
            for (const TRowObject *row : {a, b, f})
                EXPECT_DOUBLE_EQ(value(6, row->TheRow()),
                                 value(5, row->TheRow()) + value(1, row->TheRow()))
                    << row->TheRow();
            EXPECT_EQ(BalanceSumWalk::ExpectTotalsOfTheShownRows(grid), c.sums ? 5 : 4);
        }
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(BalanceCalcTest, AFormulaColumnInACircleWithADifferenceColumnEndsTheRun)
{
    // Abw = Ist - Quote and Quote = {Abw}: no value settles, but the run ends
    data->SetColumnName(u"Ist"_s);
    auto *abw = addColumn<TColObjCalc>(2);
    abw->SetColumnName(u"Abw"_s);
    abw->SetColumn1(u"Ist"_s);
    abw->SetColumn2(u"Quote"_s);
    auto *quote = addColumn<TColObjCalc2>(3);
    quote->SetCaption(u"Quote"_s);
    quote->SetExpression(u"{Abw}"_s);
    TRowObject *row = addRow(ptAccount, 100);

    grid.UpdateGridData();
    EXPECT_EQ(log.finishes, 1);
    EXPECT_FALSE(grid.Calculating());
    EXPECT_DOUBLE_EQ(value(1, row->TheRow()), 100);
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(BalanceCalcTest, ColumnsReadByNamesWhatEachColumnReadsDirectly)
{
    // Ist | Abw = Ist - Plan | Plan | Anteil (of Abw) | Quote = {abw} / {IST} + {Fehlt}
    data->SetColumnName(u"Ist"_s);
    auto *abw = addColumn<TColObjCalc>(2);
    abw->SetCaption(u"Abw"_s);
    abw->SetColumnName(u"Abw"_s);
    abw->SetColumn1(u"Ist"_s);
    abw->SetColumn2(u"Plan"_s);
    auto *plan = addColumn<TCalcFixedColumn>(3);
    plan->SetCaption(u"Plan"_s);
    auto *share = addColumn<TColObjPercent>(4);
    share->SetColumn(u"Abw"_s);
    auto *quote = addColumn<TColObjCalc2>(5);
    quote->SetExpression(u"{abw} / {IST} + {Fehlt} + {abw}"_s);
    auto *self = addColumn<TColObjCalc2>(6);
    self->SetColumnName(u"Selbst"_s);
    self->SetExpression(u"{Selbst} + 1"_s);
    auto *open = addColumn<TColObjCalc>(7);
    open->SetColumn1(u"Ist"_s); // the second operand not chosen yet

    const std::vector<std::pair<int, QList<int>>> cases = {
        {1, {}}, {2, {1, 3}}, {3, {}}, {4, {2}}, {5, {1, 2}}, {6, {6}}, {7, {1}}, {0, {}}, {8, {}},
    };
    for (const auto &[c, read] : cases)
        EXPECT_EQ(grid.ColumnsReadBy(c), read) << c;
}

namespace {

// A column of a sheet that is built with its columns in any order: data ('d', values from
// the row and the column's place in the sheet's list of columns), manual ('m'), formula ('f', First
// the expression), difference ('c', First OP Second) or percent ('p', of First). Name is the
// caption and the column name.
struct TColumnSpec
{
    char kind;
    QString name;
    QString first;
    QString second;
    int op = 0;
    bool sums = true;
};

TColumnSpec dataColumn(const QString &name)
{
    return {'d', name, QString(), QString(), 0, true};
}
TColumnSpec manualColumn(const QString &name)
{
    return {'m', name, QString(), QString(), 0, true};
}
TColumnSpec formulaColumn(const QString &name, const QString &expression, bool sums = true)
{
    return {'f', name, expression, QString(), 0, sums};
}
TColumnSpec differenceColumn(const QString &name, const QString &first, const QString &second,
                             int op = 0)
{
    return {'c', name, first, second, op, true};
}
TColumnSpec percentColumn(const QString &name, const QString &source)
{
    return {'p', name, source, QString(), 0, true};
}

void addSpecColumns(TBalanceGrid &grid, const std::vector<TColumnSpec> &specs,
                    const std::vector<int> &place, int sumID);

// The rows of every such sheet: two named accounts, formula rows over them (one left out of
// the sums, so the run repeats), an account without data, a sum, a loss row; every percent
// cell relates to the sum.
void buildOrderedSheet(TBalanceGrid &grid, const std::vector<TColumnSpec> &specs,
                       const std::vector<int> &place)
{
    grid.EndLoading();
    grid.SetColCount(int(specs.size()) + 1);
    const struct
    {
        TRowType type;
        QString name;
        QString formula;
        int level;
        bool notSummed;
    } rows[] = {
        {ptAccount, u"A"_s, QString(), 1, false},    {ptAccount, QString(), QString(), 1, false},
        {ptCalc, u"F"_s, u"{A} * 2"_s, 1, false},    {ptCalc, QString(), u"{A} + {F}"_s, 1, true},
        {ptAccount, QString(), QString(), 1, false}, {ptSum, u"S"_s, QString(), 0, false},
        {ptLoss, QString(), QString(), 0, false},    {ptCalc, QString(), u"{S} / 2"_s, 0, false},
    };
    grid.SetRowCount(int(std::size(rows)) + 1);
    int sumRow = 0;
    for (int r = 1; r <= int(std::size(rows)); ++r) {
        const auto &spec = rows[r - 1];
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(spec.type);
        row->SetPanelLevel(spec.level);
        row->SetNotSummed(spec.notSummed);
        if (!spec.name.isEmpty())
            row->SetPanelName(spec.name);
        if (!spec.formula.isEmpty())
            row->SetAccounts(spec.formula);
        grid.SetRowObject(r, std::move(row));
        if (spec.type == ptSum)
            sumRow = r;
    }
    addSpecColumns(grid, specs, place, grid.GetRowObject(sumRow)->GetObjectID());
}

// The columns described, each at its place; every percent cell relates to the row of SumID.
void addSpecColumns(TBalanceGrid &grid, const std::vector<TColumnSpec> &specs,
                    const std::vector<int> &place, int sumID)
{
    for (size_t k = 0; k < specs.size(); ++k) {
        const TColumnSpec &spec = specs[k];
        const int c = place[k];
        std::unique_ptr<TColObject> column;
        switch (spec.kind) {
        case 'd': {
            auto data = std::make_unique<TCalcFixedColumn>(&grid, c);
            for (int r : {1, 2})
                data->Values[r] = (double(k) + 2) * 37.5 - r * 11;
            column = std::move(data);
            break;
        }
        case 'm': {
            auto manual = std::make_unique<TColObjManual>(&grid, c);
            manual->SetSumsValid(spec.sums);
            column = std::move(manual);
            break;
        }
        case 'f': {
            auto formula = std::make_unique<TColObjCalc2>(&grid, c);
            formula->SetExpression(spec.first);
            formula->SetSumsValid(spec.sums);
            column = std::move(formula);
            break;
        }
        case 'c': {
            auto difference = std::make_unique<TColObjCalc>(&grid, c);
            difference->SetColumn1(spec.first);
            difference->SetColumn2(spec.second);
            difference->SetOP(spec.op);
            column = std::move(difference);
            break;
        }
        default: {
            auto percent = std::make_unique<TColObjPercent>(&grid, c);
            percent->SetColumn(spec.first);
            column = std::move(percent);
            for (int r = 1; r < grid.RowCount(); ++r)
                grid.SetBarGroup(c, r, sumID);
        }
        }
        column->SetCaption(spec.name);
        column->SetColumnName(spec.name);
        grid.SetColObject(c, std::move(column));
        if (spec.kind == 'm')
            grid.SetCells(c, 1, u"12,50"_s); // the other rows without a value
    }
}

// Every cell of each column described, in the order of the descriptions: "text|value|error".
QStringList cellsBySpec(TBalanceGrid &grid, size_t count, const std::vector<int> &place)
{
    QStringList cells;
    for (size_t k = 0; k < count; ++k)
        for (int r = 1; r < grid.RowCount(); ++r) {
            const TCellObject &cell = *grid.GetCellObject(place[k], r);
            cells << u"%1|%2|%3"_s.arg(grid.Cells(place[k], r))
                         .arg(cell.HasValue ? QString::number(cell.Value, 'g', 12) : u"-"_s)
                         .arg(cell.ErrorCode);
        }
    return cells;
}

// The orders to try of n columns: all of them up to 6 columns, else the given one, the
// reversed one, each rotation and a fixed sample of shuffles.
std::vector<std::vector<int>> columnOrders(int n)
{
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::vector<std::vector<int>> orders;
    if (n <= 6) {
        do
            orders.push_back(order);
        while (std::next_permutation(order.begin(), order.end()));
        return orders;
    }
    orders.push_back(order);
    orders.emplace_back(order.rbegin(), order.rend());
    for (int i = 1; i < n; ++i) {
        std::vector<int> rotated = order;
        std::rotate(rotated.begin(), rotated.begin() + i, rotated.end());
        orders.push_back(rotated);
    }
    std::mt19937 random(91);
    for (int i = 0; i < 200; ++i) {
        std::shuffle(order.begin(), order.end(), random);
        orders.push_back(order);
    }
    return orders;
}

QString orderText(const std::vector<int> &order)
{
    QStringList places;
    for (int c : order)
        places << QString::number(c);
    return places.join(u' ');
}

} // namespace

TEST(BalanceColumnOrderTest, TheColumnsOfASheetGiveTheSameValuesInEveryOrder)
{
    Responder().Reset();
    struct Case
    {
        const char *title;
        std::vector<TColumnSpec> columns;
        // the cell of the first account (Ist 64,00) in the column of that name, where known
        std::vector<std::pair<QString, QString>> firstRow;
    };
    const std::vector<Case> cases = {
        {"a formula column over one right of it",
         {dataColumn(u"Ist"_s), formulaColumn(u"Quote"_s, u"{Plan2} / {Ist} * 100"_s),
          formulaColumn(u"Plan2"_s, u"{Ist} * 1.1"_s)},
         {{u"Quote"_s, u"110,00"_s}, {u"Plan2"_s, u"70,40"_s}}},
        {"a chain of formula columns",
         {dataColumn(u"Ist"_s), formulaColumn(u"FL"_s, u"{FR} + 1"_s),
          formulaColumn(u"FR"_s, u"{Ist} * 3"_s, false), formulaColumn(u"FM"_s, u"{FL} - {FR}"_s)},
         {{u"FL"_s, u"193,00"_s}, {u"FM"_s, u"1,00"_s}}},
        {"a difference column over a difference column",
         {dataColumn(u"Ist"_s), differenceColumn(u"DR"_s, u"Ist"_s, u"DY"_s),
          differenceColumn(u"DY"_s, u"Ist"_s, u"Plus"_s), formulaColumn(u"Plus"_s, u"{Ist} * 2"_s),
          formulaColumn(u"Über"_s, u"{DR} + 1"_s)},
         {{u"DR"_s, u"128,00"_s}, {u"DY"_s, u"-64,00"_s}, {u"Über"_s, u"129,00"_s}}},
        {"percent, manual and difference columns under formula columns",
         {dataColumn(u"Ist"_s), dataColumn(u"Plan"_s), manualColumn(u"Korr"_s),
          differenceColumn(u"Abw"_s, u"Ist"_s, u"Plan"_s),
          formulaColumn(u"Quote"_s, u"{Abw} / {Plan} * 100"_s, false),
          percentColumn(u"Anteil"_s, u"Abw"_s), formulaColumn(u"G"_s, u"{Anteil} + {Korr}"_s),
          differenceColumn(u"Summe"_s, u"Quote"_s, u"G"_s, 1)},
         {{u"Abw"_s, u"-37,50"_s}}},
        {"a circle of formula columns and a column reading it",
         {formulaColumn(u"X"_s, u"{Y} + 1"_s), formulaColumn(u"Y"_s, u"{X} * 2"_s),
          dataColumn(u"Ist"_s), formulaColumn(u"Z"_s, u"{X} + {Ist}"_s),
          differenceColumn(u"W"_s, u"Ist"_s, u"Y"_s)},
         {{u"X"_s, QString()}, {u"Z"_s, QString()}, {u"W"_s, QString()}}},
        {"a circle of a formula and a difference column",
         {dataColumn(u"Ist"_s), formulaColumn(u"A"_s, u"{D} + 1"_s),
          differenceColumn(u"D"_s, u"Ist"_s, u"A"_s), percentColumn(u"P"_s, u"D"_s),
          formulaColumn(u"B"_s, u"{Ist} + 1"_s)},
         {{u"A"_s, QString()}, {u"D"_s, QString()}, {u"B"_s, u"65,00"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const size_t n = c.columns.size();
        const auto compute = [&](const std::vector<int> &place) {
            TBalanceGrid grid;
            buildOrderedSheet(grid, c.columns, place);
            grid.UpdateGridData();
            BalanceSumWalk::ExpectTotalsOfTheShownRows(grid);
            return cellsBySpec(grid, n, place);
        };
        const std::vector<std::vector<int>> orders = columnOrders(int(n));
        const QStringList first = compute(orders.front());
        for (const auto &[name, text] : c.firstRow) {
            const auto found = std::ranges::find(c.columns, name, &TColumnSpec::name);
            ASSERT_NE(found, c.columns.end());
            const qsizetype k = found - c.columns.begin();
            EXPECT_EQ(first.at(k * 8).section(u'|', 0, 0), text) << name.toStdString();
        }
        int differing = 0;
        for (const std::vector<int> &order : orders) {
            const QStringList cells = compute(order);
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (cells.at(i) == first.at(i))
                    continue;
                ADD_FAILURE() << "order " << orderText(order).toStdString() << ", column "
                              << c.columns[size_t(i / 8)].name.toStdString() << ", row "
                              << i % 8 + 1 << ": " << cells.at(i).toStdString() << " where "
                              << first.at(i).toStdString();
                break;
            }
            if (cells != first && ++differing >= 3)
                break;
        }
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

namespace {

// A cell that shows no number and carries an error's mark.
void expectMarkedWithoutValue(TBalanceGrid &grid, int c, int r)
{
    const TCellObject &cell = *grid.GetCellObject(c, r);
    EXPECT_FALSE(cell.HasValue) << grid.Cells(c, r).toStdString();
    EXPECT_NE(cell.ErrorCode, 0);
    double number = 0;
    EXPECT_FALSE(TryParseFloat(grid.Cells(c, r), number))
        << "shows " << grid.Cells(c, r).toStdString();
}

} // namespace

TEST(BalanceMarkTest, ACellWithoutAValuePassesItsMarkOnThroughEveryColumnThatReadsIt)
{
    Responder().Reset();
    // the readers of the column SRC, and the readers of those: formula columns with and
    // without sums, difference columns (as either operand), percent columns
    const std::vector<TColumnSpec> readers = {
        formulaColumn(u"FC"_s, u"{SRC} * 2"_s),
        formulaColumn(u"FN"_s, u"{SRC} + 1"_s, false),
        differenceColumn(u"D"_s, u"SRC"_s, u"Ist"_s),
        differenceColumn(u"DR"_s, u"Ist"_s, u"SRC"_s, 3),
        percentColumn(u"P"_s, u"SRC"_s),
        formulaColumn(u"F"_s, u"{D} * 2"_s),
        formulaColumn(u"FD"_s, u"{D} + 1"_s, false),
        differenceColumn(u"DD"_s, u"D"_s, u"Ist"_s, 1),
        percentColumn(u"PD"_s, u"D"_s),
        formulaColumn(u"FP"_s, u"{P} * 2"_s),
        differenceColumn(u"DP"_s, u"Ist"_s, u"P"_s, 4),
    };
    struct Case
    {
        const char *title;
        std::vector<TColumnSpec> source;
        // a column of the source deleted before the run
        QString deleted;
    };
    const std::vector<Case> cases = {
        {"a circle of formula columns",
         {formulaColumn(u"SRC"_s, u"{Y} + 1"_s), formulaColumn(u"Y"_s, u"{SRC} * 2"_s)},
         {}},
        {"a circle of a formula and a difference column",
         {formulaColumn(u"SRC"_s, u"{Y} + 1"_s), differenceColumn(u"Y"_s, u"Ist"_s, u"SRC"_s)},
         {}},
        {"a formula naming a column that does not exist",
         {formulaColumn(u"SRC"_s, u"{Fehlt} + {Ist}"_s)},
         {}},
        {"a formula that does not compile", {formulaColumn(u"SRC"_s, u"({Ist} + "_s)}, {}},
        {"a difference over a deleted column",
         {dataColumn(u"Plan"_s), differenceColumn(u"SRC"_s, u"Ist"_s, u"Plan"_s)},
         u"Plan"_s},
        {"a formula over a difference over a deleted column",
         {dataColumn(u"Plan"_s), differenceColumn(u"D2"_s, u"Ist"_s, u"Plan"_s),
          formulaColumn(u"PLUS"_s, u"{Ist} + 10"_s), formulaColumn(u"SRC"_s, u"{D2} + {PLUS}"_s)},
         u"Plan"_s},
    };
    // two named accounts, a formula row, a sum over them, a loss row and a formula row over
    // the sum; every percent cell relates to the sum
    const struct
    {
        TRowType type;
        QString name;
        QString formula;
        int level;
    } rows[] = {
        {ptAccount, u"A"_s, QString(), 1}, {ptAccount, u"B"_s, QString(), 1},
        {ptCalc, u"F"_s, u"{A} * 2"_s, 1}, {ptSum, u"S"_s, QString(), 0},
        {ptLoss, QString(), QString(), 0}, {ptCalc, u"G"_s, u"{S} / 2"_s, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<TColumnSpec> specs = {dataColumn(u"Ist"_s)};
        specs.insert(specs.end(), c.source.begin(), c.source.end());
        specs.insert(specs.end(), readers.begin(), readers.end());
        std::vector<int> place(specs.size());
        std::iota(place.begin(), place.end(), 1);
        // in their order and the other way round
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "reversed" : "in order");
            if (reversed)
                std::ranges::reverse(place);
            TBalanceGrid grid;
            grid.EndLoading();
            grid.SetColCount(int(specs.size()) + 1);
            grid.SetRowCount(int(std::size(rows)) + 1);
            for (int r = 1; r <= int(std::size(rows)); ++r) {
                auto row = std::make_unique<TRowObject>(&grid);
                row->SetPanelType(rows[r - 1].type);
                row->SetPanelLevel(rows[r - 1].level);
                if (!rows[r - 1].name.isEmpty())
                    row->SetPanelName(rows[r - 1].name);
                if (!rows[r - 1].formula.isEmpty())
                    row->SetAccounts(rows[r - 1].formula);
                grid.SetRowObject(r, std::move(row));
            }
            addSpecColumns(grid, specs, place, grid.GetRowObject(4)->GetObjectID());
            const auto columnOf = [&](const QString &name) {
                for (int col = 1; col < grid.ColCount(); ++col)
                    if (grid.GetColObject(col) && grid.GetColObject(col)->ColumnName() == name)
                        return col;
                return -1;
            };
            if (!c.deleted.isEmpty())
                grid.DeleteAColumn(columnOf(c.deleted));
            grid.UpdateGridData();

            // the account of Ist keeps its value: only what reads the source has none
            const TCellObject &ist = *grid.GetCellObject(columnOf(u"Ist"_s), 1);
            EXPECT_TRUE(ist.HasValue);
            EXPECT_EQ(ist.ErrorCode, 0);
            for (const QString &name : QStringList{u"SRC"_s} + [&] {
                     QStringList names;
                     for (const TColumnSpec &reader : readers)
                         names << reader.name;
                     return names;
                 }()) {
                const int col = columnOf(name);
                ASSERT_GT(col, 0) << name.toStdString();
                for (int r = 1; r < grid.RowCount(); ++r) {
                    SCOPED_TRACE(name.toStdString() + " row " + std::to_string(r));
                    expectMarkedWithoutValue(grid, col, r);
                }
            }
            BalanceSumWalk::ExpectTotalsOfTheShownRows(grid);
        }
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(BalanceCalcTest, ACellWithoutAValuePassesItsMarkOnThroughEveryRowThatReadsIt)
{
    // Ist and a plan column; their difference, a percent column of Ist relating each row to
    // the sum, a formula column over Ist. Under the sum: an account, a formula row that does
    // not compile, one naming a row that does not exist and two that name each other; over
    // the sum a formula row and one over that; the loss row reads only the account.
    data->SetColumnName(u"Ist"_s);
    auto *plan = addColumn<TCalcFixedColumn>(2);
    plan->SetCaption(u"Plan"_s);
    plan->SetColumnName(u"Plan"_s);
    auto *difference = addColumn<TColObjCalc>(3);
    difference->SetColumn1(u"Ist"_s);
    difference->SetColumn2(u"Plan"_s);
    auto *percent = addColumn<TColObjPercent>(4);
    percent->SetColumn(u"Ist"_s);
    auto *formula = addColumn<TColObjCalc2>(5);
    formula->SetExpression(u"{Ist} * 2"_s);
    TRowObject *account = addRow(ptAccount, 250, 1);
    account->SetPanelName(u"A"_s);
    plan->Values[account->TheRow()] = 50;
    const std::vector<TRowObject *> failing = {
        addFormulaRow(QString(), u"(1 + "_s), addFormulaRow(QString(), u"{Fehlt} + 1"_s),
        addFormulaRow(u"X"_s, u"{Y} + {A}"_s), addFormulaRow(u"Y"_s, u"{X} + 1"_s)};
    for (TRowObject *row : failing)
        row->SetPanelLevel(1);
    TRowObject *sum = addRow(ptSum, 0, 0);
    sum->SetPanelName(u"S"_s);
    TRowObject *loss = addRow(ptLoss, 0, 0);
    TRowObject *over = addFormulaRow(u"G"_s, u"{S} / 2"_s);
    TRowObject *overOver = addFormulaRow(QString(), u"{G} + 1"_s);
    for (int r = 1; r < grid.RowCount(); ++r)
        grid.SetBarGroup(4, r, sum->GetObjectID());

    grid.UpdateGridData();
    for (int c = 1; c <= 5; ++c) {
        SCOPED_TRACE(c);
        // the account and the loss row over it keep their values (not as a share of the sum)
        if (c != 4)
            for (const TRowObject *row : {account, loss}) {
                EXPECT_TRUE(grid.GetCellObject(c, row->TheRow())->HasValue) << row->TheRow();
                EXPECT_EQ(grid.GetCellError(c, row->TheRow()), 0) << row->TheRow();
            }
        for (const TRowObject *row : failing)
            expectMarkedWithoutValue(grid, c, row->TheRow());
        // the sum over them, the formula rows over the sum
        for (const TRowObject *row : {sum, over, overOver})
            expectMarkedWithoutValue(grid, c, row->TheRow());
    }
    // every percentage relates to the sum, which has no value
    for (int r = 1; r < grid.RowCount(); ++r)
        expectMarkedWithoutValue(grid, 4, r);
    EXPECT_EQ(BalanceSumWalk::ExpectTotalsOfTheShownRows(grid), 0);
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(BalanceCalcTest, AColumnCircleHasNoValueAndIsNamed)
{
    // X = {Y} + 1 beside Y = {X} * 2; A = {D} + 1 beside D = Ist - A; Z = {X} + {Ist} reads
    // the first circle; Solo = {Solo} + 1 reads itself
    data->SetColumnName(u"Ist"_s);
    addFormulaColumn(2, u"X"_s, u"{Y} + 1"_s);
    addFormulaColumn(3, u"Y"_s, u"{X} * 2"_s);
    addFormulaColumn(4, u"A"_s, u"{D} + 1"_s);
    auto *d = addColumn<TColObjCalc>(5);
    d->SetCaption(u"D"_s);
    d->SetColumnName(u"D"_s);
    d->SetColumn1(u"Ist"_s);
    d->SetColumn2(u"A"_s);
    addFormulaColumn(6, u"Z"_s, u"{X} + {Ist}"_s);
    addFormulaColumn(7, u"Solo"_s, u"{Solo} + 1"_s);
    TRowObject *account = addRow(ptAccount, 100, 1);
    TRowObject *sum = addRow(ptSum, 0, 0);
    sum->SetPanelName(u"S"_s);
    TRowObject *f = addFormulaRow(u"F"_s, u"{S} + 1"_s);
    TRowObject *heading = addRow(ptLeft);

    // a second run shows the same, the cells do not grow from the values the first left
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const TBalanceCalcResult result = grid.UpdateGridData();
        EXPECT_EQ(result.Outcome, TBalanceCalcOutcome::Completed);
        const QList<TBalanceColumnCircle> circles = {
            {{2, 3},
             u"Zirkelbezug: Die Spalten [X] und [Y] berechnen sich gegenseitig und bleiben "
             u"ohne Wert."_s},
            {{4, 5},
             u"Zirkelbezug: Die Spalten [A] und [D] berechnen sich gegenseitig und bleiben "
             u"ohne Wert."_s},
            {{7},
             u"Zirkelbezug: Die Spalte [Solo] berechnet sich aus sich selbst und bleibt ohne "
             u"Wert."_s},
        };
        EXPECT_EQ(result.Circles, circles);
        EXPECT_EQ(BalanceCalcMessages(result),
                  QStringList{circles[0].Text + u"\r\n"_s + circles[1].Text + u"\r\n"_s +
                              circles[2].Text});
        // the circles' value cells, and Z's account cell that reads one
        const auto unsettled = [&](int c, int r) {
            EXPECT_TRUE(grid.Cells(c, r).isEmpty()) << c << "/" << r;
            EXPECT_FALSE(grid.GetCellObject(c, r)->HasValue) << c << "/" << r;
            EXPECT_EQ(grid.GetCellError(c, r), ExprError::VariableUndefined) << c << "/" << r;
        };
        for (int c : {2, 3, 4, 5, 7})
            for (const TRowObject *row : {account, f, sum})
                unsettled(c, row->TheRow());
        unsettled(6, account->TheRow());
        // Z's total over a cell without a value has none, nor has the formula row over it
        unsettled(6, sum->TheRow());
        unsettled(6, f->TheRow());
        EXPECT_EQ(grid.GetCellError(2, heading->TheRow()), 0);
        EXPECT_DOUBLE_EQ(value(1, sum->TheRow()), 100);
        EXPECT_DOUBLE_EQ(value(1, f->TheRow()), 101);
        EXPECT_TRUE(Responder().messages.isEmpty());
    }
    // broken open, the columns compute again
    d->SetColumn2(u"Ist"_s);
    const TBalanceCalcResult result = grid.UpdateGridData();
    EXPECT_EQ(result.Circles.size(), 2);
    EXPECT_EQ(grid.Cells(5, account->TheRow()), u"0,00"_s);
    EXPECT_EQ(grid.Cells(4, account->TheRow()), u"1,00"_s);
}

// The question of what is current writes nothing: what a row's setter left outdated (no step
// around it) is not current at once, and stays unmarked, with the view untold, until an
// operation, a step or a calculation marks it.
TEST_F(BalanceCalcTest, AskingWhatIsCurrentWritesNothing)
{
    addRow(ptAccount, 100, 1);
    addRow(ptSum)->SetPanelName(u"S"_s);
    TRowObject *f = addFormulaRow(u"F"_s, u"{S} + 1"_s);
    TRowObject *g = addFormulaRow(u"G"_s, u"{F} * 2"_s);
    grid.UpdateGridData();
    ASSERT_FALSE(HasNotCurrentValues(grid));
    f->SetAccounts(u"{S} + 2"_s);
    int told = 0;
    QObject::connect(&grid, &TBalanceGrid::Invalidated, [&told] { ++told; });

    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_FALSE(grid.IsValueCurrent(1, r(u"F"_s)));
        EXPECT_FALSE(grid.IsValueCurrent(1, r(u"G"_s)));
        EXPECT_TRUE(grid.IsValueCurrent(1, r(u"S"_s)));
    }
    EXPECT_TRUE(HasNotCurrentValues(grid));
    EXPECT_TRUE(g->Executed());
    EXPECT_EQ(told, 0);
    // marked by the next operation
    grid.MarkReadersOutdated();
    EXPECT_FALSE(g->Executed());
    EXPECT_FALSE(grid.IsValueCurrent(1, r(u"G"_s)));
    EXPECT_EQ(told, 1);
}

// An undo snapshot is the sheet as it was shown: each cell's value, the mark that stands in
// place of one (a circle of columns and what reads it, data that could not be read) and whether
// the cell is current, also where a row's setter left what reads the row outdated without an
// undo step around it. An undo, a redo and a command given up bring each back as it was.
// Who reads a row is kept between commands while the rows stay as they are: a change of the
// rows (a formula, a level, a kind) after a value was typed must be seen by the next value
// typed. Each case computes the sheet, types a value (the readers as they stand are taken),
// changes the rows, computes again and types a value; the rows left outdated are those that
// read the value as the rows stand then (the typed cell itself stays current).
TEST_F(BalanceCalcTest, AValueTypedOutdatesWhatReadsItAsTheRowsStandNow)
{
    struct TCase
    {
        const char *Name;
        std::function<void()> Change;
        QString Typed;
        QStringList Outdated;
    };
    const std::vector<TCase> cases = {
        {"nothing changed", [] {}, u"A2"_s, {u"S"_s, u"F"_s, u"G"_s}},
        {"a formula comes to read it",
         [&] { grid.GetRowObject(r(u"H"_s))->SetAccounts(u"{C} * 3"_s); },
         u"C"_s,
         {u"H"_s, u"K"_s}},
        {"a formula no longer reads it",
         [&] { grid.GetRowObject(r(u"H"_s))->SetAccounts(u"{C} * 3"_s); },
         u"A1"_s,
         {u"S"_s, u"F"_s, u"G"_s}},
        {"a sum comes to walk to it",
         [&] { grid.GetRowObject(r(u"E"_s))->SetPanelLevel(1); },
         u"C"_s,
         {u"T"_s}},
        {"a sum no longer walks over it",
         [&] { grid.GetRowObject(r(u"A2"_s))->SetPanelLevel(0); },
         u"A1"_s,
         {u"H"_s, u"K"_s}},
        {"a row becomes a profit and loss row",
         [&] { grid.GetRowObject(r(u"E"_s))->SetPanelType(ptLoss); },
         u"A1"_s,
         {u"S"_s, u"F"_s, u"G"_s, u"H"_s, u"K"_s, u"E"_s, u"T"_s}},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Name);
        grid.SetRowCount(1);
        nextRow = 1;
        const auto named = [](TRowObject *row, const QString &name) { row->SetPanelName(name); };
        named(addRow(ptAccount, 100, 1), u"A1"_s);
        named(addRow(ptAccount, 50, 1), u"A2"_s);
        named(addRow(ptSum), u"S"_s);
        addFormulaRow(u"F"_s, u"{S} + 1"_s);
        addFormulaRow(u"G"_s, u"{F} * 2"_s);
        addFormulaRow(u"H"_s, u"{A1} * 3"_s);
        addFormulaRow(u"K"_s, u"{H} + 1"_s);
        named(addRow(ptAccount, 7), u"C"_s);
        named(addRow(ptAccount, 8), u"E"_s);
        named(addRow(ptAccount, 9, 1), u"D"_s);
        named(addRow(ptSum), u"T"_s);
        grid.UpdateGridData();
        ASSERT_FALSE(HasNotCurrentValues(grid));
        grid.SetCellValue(1, r(test.Typed), 1);
        grid.MarkReadersOutdated();
        test.Change();
        grid.UpdateGridData();
        ASSERT_FALSE(HasNotCurrentValues(grid));

        grid.SetCellValue(1, r(test.Typed), 2);
        QStringList outdated;
        for (int row = 1; row < grid.RowCount(); ++row)
            if (!grid.IsValueCurrent(1, row))
                outdated << grid.GetRowObject(row)->PanelName();
        EXPECT_EQ(outdated, test.Outdated);
        grid.MarkReadersOutdated();
        outdated.clear();
        for (int row = 1; row < grid.RowCount(); ++row)
            if (!grid.GetRowObject(row)->Executed())
                outdated << grid.GetRowObject(row)->PanelName();
        EXPECT_EQ(outdated, test.Outdated);
    }
}

TEST_F(BalanceCalcTest, ASnapshotKeepsEachCellsMarkAndCurrencyAsTheyWere)
{
    // X = {Y} + 1 beside Y = {X} * 2, Z = {X} + {Ist} reads them; the second account's data
    // cannot be read; F = {S} + 1 over the sum, G = {F} * 2 over F
    data->SetColumnName(u"Ist"_s);
    addFormulaColumn(2, u"X"_s, u"{Y} + 1"_s);
    addFormulaColumn(3, u"Y"_s, u"{X} * 2"_s);
    addFormulaColumn(4, u"Z"_s, u"{X} + {Ist}"_s);
    addRow(ptAccount, 100, 1);
    data->FailingRows << addRow(ptAccount, 200, 1)->TheRow();
    addRow(ptSum)->SetPanelName(u"S"_s);
    TRowObject *f = addFormulaRow(u"F"_s, u"{S} + 1"_s);
    addFormulaRow(u"G"_s, u"{F} * 2"_s);
    grid.UpdateGridData();
    ASSERT_EQ(grid.GetCellError(2, 1), ExprError::VariableUndefined);
    ASSERT_EQ(grid.GetCellError(1, 2), CellErrorFailedValue);
    // F's formula changed by its setter alone: G reads F
    f->SetAccounts(u"{S} + 2"_s);
    ASSERT_FALSE(grid.IsValueCurrent(1, r(u"G"_s)));

    struct TShownCell
    {
        bool HasValue;
        double Value;
        int Error;
        bool Current;
        QString Text;
        bool operator==(const TShownCell &) const = default;
    };
    const auto shown = [this] {
        std::vector<TShownCell> cells;
        for (int row = 1; row < grid.RowCount(); ++row)
            for (int c = 1; c < grid.ColCount(); ++c) {
                const TCellObject &cell = *grid.GetCellObject(c, row);
                cells.push_back({cell.HasValue, cell.HasValue ? cell.Value : 0, cell.ErrorCode,
                                 grid.IsValueCurrent(c, row), grid.Cells(c, row)});
            }
        return cells;
    };
    const auto expectShown = [&](const std::vector<TShownCell> &expected, const char *when) {
        const std::vector<TShownCell> now = shown();
        ASSERT_EQ(now.size(), expected.size()) << when;
        for (size_t i = 0; i < now.size(); ++i) {
            const int row = int(i) / (grid.ColCount() - 1) + 1;
            const int c = int(i) % (grid.ColCount() - 1) + 1;
            EXPECT_TRUE(now[i] == expected[i])
                << when << ", cell " << c << "/" << row << ": error " << now[i].Error << " (was "
                << expected[i].Error << "), current " << now[i].Current << " (was "
                << expected[i].Current << "), value " << now[i].Value << " (was "
                << expected[i].Value << ")";
        }
    };
    const std::vector<TShownCell> before = shown();

    {
        // a row inserted and given up
        TBalanceRevertPoint revert(grid);
        grid.SetRow(1);
        {
            const TBalanceUndoStep step(grid);
            grid.InsertRow(true);
        }
        revert.Revert();
    }
    expectShown(before, "reverted");
    {
        const TBalanceUndoStep step(grid);
        grid.SetNote(1, 1, u"Notiz"_s);
    }
    const std::vector<TShownCell> noted = shown();
    ASSERT_TRUE(grid.Undo());
    expectShown(before, "undone");
    ASSERT_TRUE(grid.Redo());
    expectShown(noted, "redone");
}

TEST_F(BalanceCalcTest, ADifferenceCellOfARowWithoutAValueIsEmpty)
{
    // Ist - Plan and Ist - Korrektur (a manual column): X and Y name each other and never
    // settle, the third formula row does not compile, the manual cell of the account is empty
    auto *plan = addColumn<TCalcFixedColumn>(2);
    plan->SetCaption(u"Plan"_s);
    auto *manual = addColumn<TColObjManual>(3);
    manual->SetCaption(u"Korrektur"_s);
    for (int c : {4, 5}) {
        auto *difference = addColumn<TColObjCalc>(c);
        difference->SetColumn1(u"Ist"_s);
        difference->SetColumn2(c == 4 ? u"Plan"_s : u"Korrektur"_s);
    }
    TRowObject *account = addRow(ptAccount, 250, 1);
    plan->Values[account->TheRow()] = 50;
    TRowObject *x = addFormulaRow(u"X"_s, u"{Y} + 1"_s);
    TRowObject *y = addFormulaRow(u"Y"_s, u"{X} + 1"_s);
    TRowObject *broken = addFormulaRow(QString(), u"(1 + "_s);
    for (TRowObject *row : {x, y, broken})
        row->SetPanelLevel(1);
    TRowObject *sum = addRow(ptSum, 0, 0);

    grid.UpdateGridData();
    for (const TRowObject *row : {x, y, broken}) {
        const int r = row->TheRow();
        SCOPED_TRACE(r);
        ASSERT_FALSE(grid.GetCellObject(1, r)->HasValue);
        for (int c : {4, 5}) {
            EXPECT_TRUE(grid.Cells(c, r).isEmpty()) << c << ": " << grid.Cells(c, r).toStdString();
            EXPECT_FALSE(grid.GetCellObject(c, r)->HasValue) << c;
        }
    }
    EXPECT_EQ(grid.Cells(4, account->TheRow()), u"200,00"_s);
    // an empty manual cell beside a value counts as 0
    EXPECT_EQ(grid.Cells(5, account->TheRow()), u"250,00"_s);
    // the rows without a value leave the sums without one
    for (int c : {1, 4, 5}) {
        EXPECT_TRUE(grid.Cells(c, sum->TheRow()).isEmpty()) << c;
        EXPECT_NE(grid.GetCellError(c, sum->TheRow()), 0) << c;
    }
    // and no total shows a number
    EXPECT_EQ(BalanceSumWalk::ExpectTotalsOfTheShownRows(grid), 0);
}

TEST_F(BalanceCalcTest, OnlyChangedAsksOnlyCellsThatAreNotCurrent)
{
    TRowObject *first = addRow(ptAccount, 10);
    TRowObject *second = addRow(ptAccount, 20);
    grid.UpdateGridData();
    EXPECT_EQ(data->Calls, 2);
    data->Values[second->TheRow()] = 25;
    MarkExecuted(*second, false);
    grid.UpdateGridData(true, true);
    EXPECT_EQ(data->Calls, 3);
    EXPECT_DOUBLE_EQ(value(1, first->TheRow()), 10);
    EXPECT_DOUBLE_EQ(value(1, second->TheRow()), 25);
    // a failed cell that is not asked again keeps its mark
    data->FailingRows = {first->TheRow()};
    grid.UpdateGridData();
    data->FailingRows.clear();
    grid.UpdateGridData(true, true);
    EXPECT_EQ(grid.GetCellError(1, first->TheRow()), CellErrorFailedValue);
    grid.UpdateGridData();
    EXPECT_EQ(grid.GetCellError(1, first->TheRow()), 0);
    EXPECT_DOUBLE_EQ(value(1, first->TheRow()), 10);
}

// What a change leaves outdated, checked against the values a calculation gives afterwards:
// every cell whose value the calculation changes was not current before it. The sheet: Ist
// (the data, by row name), Korr (manual), Abw = Ist - Korr, Anteil = Ist in % of the sum S,
// Doppelt = {Anteil} * 2, Rest = Abw - Doppelt; the rows A1, A2 (level 1) under their sum S,
// the formula rows F = {S} * 2 and G = {F} + 1 (a difference names its operands by caption).
// Each change is a step of the host's.
TEST_F(BalanceCalcTest, AChangeLeavesEveryValueItAltersOutdated)
{
    const auto rowNamed = [](TBalanceGrid &g, const QString &name) {
        for (int i = 1; i < g.RowCount(); ++i)
            if (g.GetRowObject(i) && g.GetRowObject(i)->PanelName() == name)
                return i;
        return -1;
    };
    const struct
    {
        const char *name;
        std::function<void(TBalanceGrid &)> change;
    } cases[] = {
        {"a value typed into Korr of A1",
         [&](TBalanceGrid &g) {
             TestHost(g).CellEditor = [](const TBalanceGrid::TCellEditRequest &, QString &text) {
                 text = u"500"_s;
                 return true;
             };
             g.EditCell(2, rowNamed(g, u"A1"_s), u"5"_s);
         }},
        {"a value pasted into Korr of A2",
         [&](TBalanceGrid &g) {
             g.SetCol(2);
             g.SetRow(rowNamed(g, u"A2"_s));
             g.PasteCellTexts(u"7"_s);
         }},
        {"the row dialog: A1 no longer under S",
         [&](TBalanceGrid &g) {
             TestHost(g).RowEditor = [](TRowObject &row, int) {
                 row.SetPanelLevel(0);
                 return 0;
             };
             g.EditRow(rowNamed(g, u"A1"_s));
         }},
        {"the row dialog: F with a new formula",
         [&](TBalanceGrid &g) {
             TestHost(g).RowEditor = [](TRowObject &row, int) {
                 row.SetAccounts(u"{S} * 3"_s);
                 return 0;
             };
             g.EditRow(rowNamed(g, u"F"_s));
         }},
        // a formula row left out of the sums is left out of the formula and difference
        // columns too: its own cells change
        {"the row dialog: F not summed",
         [&](TBalanceGrid &g) {
             TestHost(g).RowEditor = [](TRowObject &row, int) {
                 row.SetNotSummed(true);
                 return 0;
             };
             g.EditRow(rowNamed(g, u"F"_s));
         }},
        {"the row's own dialog: F not summed",
         [&](TBalanceGrid &g) {
             TestHost(g).RowDialog = [](TRowObject &row, const QPoint &) {
                 row.SetNotSummed(true);
                 return 0;
             };
             g.GetRowObject(rowNamed(g, u"F"_s))->EditDialog(QPoint());
         }},
        {"the column dialog: Abw over Ist and Ist",
         [](TBalanceGrid &g) {
             TestHost(g).ColumnEditor = [](TColObject &column, int) {
                 qobject_cast<TColObjCalc *>(&column)->SetColumn2(u"Ist"_s);
                 return true;
             };
             g.EditColumn(3);
         }},
        {"Korr deleted", [](TBalanceGrid &g) { g.DeleteAColumn(2); }},
        {"A1 deleted", [&](TBalanceGrid &g) { g.DeleteARow(rowNamed(g, u"A1"_s)); }},
        // what reads a column is looked up as it was: the percent column found Korr by its sums
        {"the column dialog: Korr without sums",
         [](TBalanceGrid &g) {
             TestHost(g).ColumnEditor = [](TColObject &column, int) {
                 qobject_cast<TColObjManual *>(&column)->SetSumsValid(false);
                 return true;
             };
             g.EditColumn(2);
         }},
        {"A1's share related to A2",
         [&](TBalanceGrid &g) {
             g.SetBarGroup(4, rowNamed(g, u"A1"_s),
                           g.GetRowObject(rowNamed(g, u"A2"_s))->GetObjectID());
         }},
        {"an account taken out of A2", [](TBalanceGrid &g) { g.DeleteAccount(0, 4100); }},
        // only the calculation makes a row current: an account taken out of one row leaves
        // another that an earlier change outdated as it was
        {"A1's sign turned, then an account taken out of A2",
         [&](TBalanceGrid &g) {
             g.GetRowObject(rowNamed(g, u"A1"_s))->SetChangeSign(true);
             g.DeleteAccount(0, 4100);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBalanceGrid g;
        g.EndLoading();
        g.SetMayEdit(true);
        g.SetColCount(9);
        g.SetRowCount(6);
        TestHost(g).Progress = calculationProgress(log);
        auto ist = std::make_unique<TCalcFixedColumn>(&g, 1);
        ist->SetCaption(u"Ist"_s);
        ist->SetColumnName(u"Ist"_s);
        ist->ByName = {{u"A1"_s, 10}, {u"A2"_s, 30}};
        ist->ByAccount = {{4000, 25}, {4100, 5}, {4200, 10}};
        g.SetColObject(1, std::move(ist));
        auto korr = std::make_unique<TColObjManual>(&g, 2);
        korr->SetCaption(u"Korr"_s);
        korr->SetColumnName(u"Korr"_s);
        korr->SetSumsValid(true);
        g.SetColObject(2, std::move(korr));
        auto abw = std::make_unique<TColObjCalc>(&g, 3);
        abw->SetCaption(u"Abw"_s);
        abw->SetColumnName(u"Abw"_s);
        abw->SetColumn1(u"Ist"_s);
        abw->SetColumn2(u"Korr"_s);
        g.SetColObject(3, std::move(abw));
        auto share = std::make_unique<TColObjPercent>(&g, 4);
        share->SetCaption(u"Anteil"_s);
        share->SetColumnName(u"Anteil"_s);
        share->SetColumn(u"Ist"_s);
        g.SetColObject(4, std::move(share));
        auto twice = std::make_unique<TColObjCalc2>(&g, 5);
        twice->SetCaption(u"Doppelt"_s);
        twice->SetColumnName(u"Doppelt"_s);
        twice->SetExpression(u"{Anteil} * 2"_s);
        g.SetColObject(5, std::move(twice));
        auto rest = std::make_unique<TColObjCalc>(&g, 6);
        rest->SetCaption(u"Rest"_s);
        rest->SetColumnName(u"Rest"_s);
        rest->SetColumn1(u"Abw"_s);
        rest->SetColumn2(u"Doppelt"_s);
        g.SetColObject(6, std::move(rest));
        auto korrShare = std::make_unique<TColObjPercent>(&g, 7);
        korrShare->SetCaption(u"KAnteil"_s);
        korrShare->SetColumnName(u"KAnteil"_s);
        korrShare->SetColumn(u"Korr"_s);
        g.SetColObject(7, std::move(korrShare));
        auto korrTwice = std::make_unique<TColObjCalc2>(&g, 8);
        korrTwice->SetCaption(u"KDoppelt"_s);
        korrTwice->SetColumnName(u"KDoppelt"_s);
        korrTwice->SetExpression(u"{KAnteil} * 2"_s);
        g.SetColObject(8, std::move(korrTwice));
        const struct
        {
            const char16_t *name;
            TRowType type;
            int level;
            const char16_t *formula;
        } sheet[] = {{u"A1", ptAccount, 1, u"4200"},
                     {u"A2", ptAccount, 1, u"4000;4100"},
                     {u"S", ptSum, 0, u""},
                     {u"F", ptCalc, 0, u"{S} * 2"},
                     {u"G", ptCalc, 0, u"{F} + 1"}};
        for (int r = 1; r <= int(std::size(sheet)); ++r) {
            auto row = std::make_unique<TRowObject>(&g);
            row->SetPanelType(sheet[r - 1].type);
            row->SetPanelLevel(sheet[r - 1].level);
            row->SetPanelName(QString::fromUtf16(sheet[r - 1].name));
            row->SetAccounts(QString::fromUtf16(sheet[r - 1].formula));
            g.SetRowObject(r, std::move(row));
        }
        g.SetCells(2, 1, u"4"_s);
        g.SetCells(2, 2, u"6"_s);
        for (int r = 1; r < g.RowCount(); ++r)
            for (int share : {4, 7})
                g.SetBarGroup(share, r, g.GetRowObject(3)->GetObjectID());
        g.UpdateGridData();
        ASSERT_FALSE(HasNotCurrentValues(g));
        ASSERT_DOUBLE_EQ(g.GetCellValue(1, 2), 30);

        {
            const TBalanceUndoStep step(g);
            c.change(g);
        }
        struct TShown
        {
            bool hasValue;
            double value;
            bool current;
        };
        std::vector<std::vector<TShown>> shown(size_t(g.RowCount()));
        for (int r = 1; r < g.RowCount(); ++r)
            for (int col = 1; col < g.ColCount(); ++col)
                shown[size_t(r)].push_back({g.GetCellObject(col, r)->HasValue,
                                            g.GetCellValue(col, r), g.IsValueCurrent(col, r)});
        g.UpdateGridData();
        int altered = 0;
        for (int r = 1; r < g.RowCount(); ++r)
            for (int col = 1; col < g.ColCount(); ++col) {
                const TShown &before = shown[size_t(r)][size_t(col - 1)];
                const TCellObject &now = *g.GetCellObject(col, r);
                if (before.hasValue == now.HasValue &&
                    (!now.HasValue || std::abs(before.value - now.Value) < 1e-9))
                    continue;
                ++altered;
                EXPECT_FALSE(before.current)
                    << "row " << g.GetRowObject(r)->PanelName().toStdString() << ", column "
                    << g.GetColObject(col)->ColumnName().toStdString() << ": " << before.value
                    << " shown as current, " << now.Value << " computed";
            }
        // the change alters something, else the case shows nothing
        EXPECT_GT(altered, 0);
        EXPECT_FALSE(HasNotCurrentValues(g));
    }
}

// A run that ends cancelled leaves every cell it touched not current (a formula column's cells
// hold 0 until their step comes, beside data read anew), and it is one undo step, however soon
// it follows another run: undo brings back the sheet before it.
TEST_F(BalanceCalcTest, ACancelledRunLeavesItsCellsNotCurrentAndIsOneUndoStep)
{
    // every request at the same moment
    TestHost(grid).Clock = [] { return TDateTime(46002.25); };
    data->SetColumnName(u"IST"_s);
    auto *formula = addColumn<TColObjCalc2>(2);
    formula->SetExpression(u"{IST}*2"_s);
    addRow(ptAccount, 3561.44, 1);
    addRow(ptAccount, 100, 1);
    addRow(ptAccount, 200, 1);
    addRow(ptSum);
    grid.UpdateGridData();
    ASSERT_DOUBLE_EQ(value(2, 1), 7122.88);
    ASSERT_FALSE(HasNotCurrentValues(grid));
    const int steps = grid.UndoCount();

    // the data changed meanwhile; the run stopped in the second row
    data->Values[1] = 5000;
    log.onStep = [this] { log.cancel = log.text == ReadingStep && log.stepsOfText >= 3; };
    EXPECT_EQ(grid.UpdateGridData().Outcome, TBalanceCalcOutcome::Cancelled);
    ASSERT_DOUBLE_EQ(value(1, 1), 5000);
    EXPECT_DOUBLE_EQ(value(2, 1), 0);
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            EXPECT_FALSE(grid.IsValueCurrent(c, r)) << "cell " << c << "/" << r;
    EXPECT_TRUE(HasNotCurrentValues(grid));
    EXPECT_EQ(grid.UndoCount(), steps + 1);

    ASSERT_TRUE(grid.Undo());
    EXPECT_DOUBLE_EQ(value(1, 1), 3561.44);
    EXPECT_DOUBLE_EQ(value(2, 1), 7122.88);
    EXPECT_FALSE(HasNotCurrentValues(grid));
}

// A run's undo step keeps only the cells and marks the run changed: undo and redo give back
// what the whole report did, whatever the run changed (values, marks, texts, what is current)
// and whatever came with it into the same step, and the report before the step is there to
// ask for. Each case: the sheet (computed once and changed when not the first run: data, a
// row's setter leaving its notes pending, the selection), then the run and what follows it.
enum class TAfterRun { Nothing, Cancelled, ClearedAtOnce, RowInsertedInItsStep, OwnStepAfter };
struct TRunUndoCase
{
    const char *name;
    bool firstRun;
    TAfterRun after;
};

class RunUndoStepTest : public BalanceCalcTest, public testing::WithParamInterface<TRunUndoCase>
{
};

TEST_P(RunUndoStepTest, GivesBackExactlyWhatTheRunAndItsStepChanged)
{
    const TRunUndoCase &test = GetParam();
    // the whole reports are read back
    RegisterBalancePanelClasses();
    // every request at the same moment
    TestHost(grid).Clock = [] { return TDateTime(46002.25); };
    // X = {Y} + 1 beside Y = {X} * 2, Z = {X} + {Ist}; the second account's data cannot be
    // read; F = {S} + 1 over the sum, G = {F} * 2 over F
    data->SetColumnName(u"Ist"_s);
    addFormulaColumn(2, u"X"_s, u"{Y} + 1"_s);
    addFormulaColumn(3, u"Y"_s, u"{X} * 2"_s);
    addFormulaColumn(4, u"Z"_s, u"{X} + {Ist}"_s);
    addFormulaColumn(5, u"D"_s, u"{Ist} * 2"_s);
    addRow(ptAccount, 100, 1);
    data->FailingRows << addRow(ptAccount, 200, 1)->TheRow();
    addRow(ptAccount, 300, 1);
    addRow(ptSum)->SetPanelName(u"S"_s);
    TRowObject *f = addFormulaRow(u"F"_s, u"{S} + 1"_s);
    addFormulaRow(u"G"_s, u"{F} * 2"_s);
    grid.SetNote(5, 1, u"Notiz"_s);
    if (!test.firstRun) {
        grid.UpdateGridData();
        data->Values[1] = 150;
        data->FailingRows = {3};
        // G reads F: outdated by the notes, not yet marked
        f->SetAccounts(u"{S} + 2"_s);
        ASSERT_FALSE(grid.IsValueCurrent(1, r(u"G"_s)));
        grid.SetSelection(TGridRect{2, 2, 4, 3});
    }
    const auto before = undoState();
    const int steps = grid.UndoCount();

    if (test.after == TAfterRun::Cancelled)
        log.onStep = [this] { log.cancel = log.text == ReadingStep && log.stepsOfText >= 3; };
    if (test.after == TAfterRun::RowInsertedInItsStep) {
        const TBalanceUndoStep step(grid);
        grid.UpdateGridData();
        grid.SetRow(2);
        grid.InsertRow(true);
    } else {
        EXPECT_EQ(grid.UpdateGridData().Outcome, test.after == TAfterRun::Cancelled
                                                     ? TBalanceCalcOutcome::Cancelled
                                                     : TBalanceCalcOutcome::Completed);
    }
    log.onStep = nullptr;
    log.cancel = false;
    if (test.after == TAfterRun::ClearedAtOnce)
        grid.ClearCells();
    ASSERT_EQ(grid.UndoCount(), steps + 1);
    EXPECT_TRUE(grid.UndoSnapshot(steps) == before.first);
    if (test.after == TAfterRun::OwnStepAfter) {
        grid.SetRow(2);
        grid.InsertRow(true);
        ASSERT_EQ(grid.UndoCount(), steps + 2);
        // asked for beneath a whole report
        EXPECT_TRUE(grid.UndoSnapshot(steps) == before.first);
        ASSERT_TRUE(grid.Undo());
    }
    const auto after = undoState();
    EXPECT_FALSE(after.first == before.first);

    expectUndoAndRedoGiveBack(before, after);
    if (test.after == TAfterRun::OwnStepAfter) {
        const int rows = grid.RowCount();
        ASSERT_TRUE(grid.Redo());
        EXPECT_EQ(grid.RowCount(), rows + 1);
        ASSERT_TRUE(grid.Undo());
        ASSERT_TRUE(grid.Undo());
        EXPECT_TRUE(undoState().first == before.first);
        EXPECT_EQ(undoState().second, before.second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunUndoStepTest,
    testing::Values(TRunUndoCase{"FirstRun", true, TAfterRun::Nothing},
                    TRunUndoCase{"RunAfterChanges", false, TAfterRun::Nothing},
                    TRunUndoCase{"RunStoppedInItsReading", false, TAfterRun::Cancelled},
                    TRunUndoCase{"CellsClearedAtOnce", false, TAfterRun::ClearedAtOnce},
                    TRunUndoCase{"RowInsertedInItsStep", false, TAfterRun::RowInsertedInItsStep},
                    TRunUndoCase{"RowInsertedAsAStepOfItsOwn", false, TAfterRun::OwnStepAfter}),
    [](const testing::TestParamInfo<TRunUndoCase> &info) { return std::string(info.param.name); });

// A command that writes cells only (a value typed, cells pasted or cleared) keeps in its undo
// step the rows it wrote as they were before; one that writes more (a caption typed is its
// row's caption too), and a step that something else joins, becomes the whole report. Either
// way undo and redo give back exactly what the whole report did, and the display of an undo
// of cells counts the cells it puts back. Each case on a computed sheet whose selection moved
// and whose formula cells are current, with the undo list empty before the command.
enum class TCellCommand {
    Typed,
    Pasted,
    Cleared,
    CaptionTyped,
    TypedTwiceInOneStep,
    TypedTwiceAtOnce,
    TypedThenRowInsertedInItsStep,
    TypedThenColumnWidthInItsStep
};
struct TCellCommandCase
{
    const char *name;
    TCellCommand command;
    bool cellsOnly; // the step holds the rows written, not the whole report
};

class CellCommandUndoTest : public BalanceCalcTest,
                            public testing::WithParamInterface<TCellCommandCase>
{
};

TEST_P(CellCommandUndoTest, GivesBackWhatTheWholeReportGave)
{
    const TCellCommandCase &test = GetParam();
    RegisterBalancePanelClasses();
    // every request at the same moment: a second command of the kind joins the step
    TestHost(grid).Clock = [] { return TDateTime(46002.25); };
    QString typed;
    TestHost(grid).CellEditor = [&typed](const TBalanceGrid::TCellEditRequest &, QString &Text) {
        Text = typed;
        return true;
    };
    // the undo display's range and how far it moved
    struct TBar
    {
        int max = 0;
        int done = 0;
    } bar;
    class TUndoBar : public Platform::IProgressSink
    {
    public:
        explicit TUndoBar(TBar &Bar) : fBar(Bar) {}
        void Start(int Max, QString) override { fBar = {Max, 0}; }
        void Step(int n) override { fBar.done += n; }

    private:
        TBar &fBar;
    };
    TestHost(grid).Progress =
        [this, &bar](TBalanceProgressKind Kind) -> std::unique_ptr<Platform::IProgressSink> {
        if (Kind == TBalanceProgressKind::Undo)
            return std::make_unique<TUndoBar>(bar);
        return calculationProgress(log)(Kind);
    };
    data->SetColumnName(u"Ist"_s);
    for (const auto &[c, name] : {std::pair{2, u"Plan"_s}, std::pair{3, u"Plan2"_s}}) {
        auto *manual = addColumn<TColObjManual>(c);
        manual->SetCaption(name);
        manual->SetColumnName(name);
    }
    addFormulaColumn(4, u"F"_s, u"{Plan} + {Plan2} + {Ist}"_s);
    addColumn<TColObjHeadline>(5);
    for (int k = 0; k < 6; ++k)
        addRow(ptAccount, 100 * (k + 1), 1)->SetCaption(u"Konto %1"_s.arg(k));
    addRow(ptSum)->SetPanelName(u"S"_s);
    addFormulaRow(u"G"_s, u"{S} * 2"_s);
    grid.SetMayEdit(true);
    const auto type = [&](int c, int row, const QString &text) {
        typed = text;
        grid.EditCell(c, row);
    };
    type(2, 1, u"1,5"_s);
    type(3, 2, u"2"_s);
    type(2, 3, u"4"_s);
    grid.UpdateGridData();
    ASSERT_FALSE(HasNotCurrentValues(grid));
    // a paste starts at the current cell
    grid.SetCol(2);
    grid.SetRow(2);
    grid.SetSelection(TGridRect{2, 1, 3, 3});
    grid.ClearUndo();

    const auto before = undoState();
    switch (test.command) {
    case TCellCommand::Typed:
        type(2, 2, u"12,5"_s);
        break;
    case TCellCommand::Pasted:
        grid.PasteCellTexts(u"7\t8\r\n9\tkein Wert\r\n\t11"_s);
        break;
    case TCellCommand::Cleared:
        grid.ClearSelectedCells();
        break;
    case TCellCommand::CaptionTyped:
        type(5, 2, u"Neue Zeile"_s);
        break;
    case TCellCommand::TypedTwiceInOneStep: {
        const TBalanceUndoStep step(grid);
        type(2, 2, u"12,5"_s);
        type(3, 5, u"13"_s);
        break;
    }
    case TCellCommand::TypedTwiceAtOnce:
        type(2, 2, u"12,5"_s);
        type(3, 5, u"13"_s);
        break;
    case TCellCommand::TypedThenRowInsertedInItsStep: {
        const TBalanceUndoStep step(grid);
        type(2, 2, u"12,5"_s);
        grid.SetRow(4);
        grid.InsertRow(true);
        break;
    }
    case TCellCommand::TypedThenColumnWidthInItsStep: {
        const TBalanceUndoStep step(grid);
        type(2, 2, u"12,5"_s);
        grid.SetColWidthMM(3, 31);
        break;
    }
    }
    ASSERT_EQ(grid.UndoCount(), 1);
    if (test.cellsOnly)
        EXPECT_LT(grid.UndoBytes(), before.first.size() / 2);
    else
        EXPECT_GE(grid.UndoBytes(), before.first.size());
    EXPECT_TRUE(grid.UndoSnapshot(0) == before.first);
    const auto after = undoState();
    EXPECT_FALSE(after.first == before.first);

    expectUndoAndRedoGiveBack(before, after, [&] {
        // the bar ends where the work does, however little the step holds
        if (test.cellsOnly)
            EXPECT_EQ(bar.done, bar.max);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CellCommandUndoTest,
    testing::Values(TCellCommandCase{"Typed", TCellCommand::Typed, true},
                    TCellCommandCase{"Pasted", TCellCommand::Pasted, true},
                    TCellCommandCase{"Cleared", TCellCommand::Cleared, true},
                    TCellCommandCase{"CaptionTyped", TCellCommand::CaptionTyped, false},
                    TCellCommandCase{"TypedTwiceInOneStep", TCellCommand::TypedTwiceInOneStep,
                                     true},
                    TCellCommandCase{"TypedTwiceAtOnce", TCellCommand::TypedTwiceAtOnce, true},
                    TCellCommandCase{"TypedThenRowInsertedInItsStep",
                                     TCellCommand::TypedThenRowInsertedInItsStep, false},
                    TCellCommandCase{"TypedThenColumnWidthInItsStep",
                                     TCellCommand::TypedThenColumnWidthInItsStep, false}),
    [](const testing::TestParamInfo<TCellCommandCase> &info) {
        return std::string(info.param.name);
    });

// A value typed or pasted into a cell stays until the user types over it: a cell the
// calculation forms (a manual column's sum row, its formula and profit and loss rows where the
// column gives sums; a formula, difference or percent column's cell in a manual row) refuses
// it and says why, so that no value stands as current that the next run replaces unasked.
// Every cell of a sheet of each kind of column and row that takes a typed value, typed and
// pasted: refused with the cell as it was, or kept through the next calculation.
TEST_F(BalanceCalcTest, AValueTypedIntoACellTheCalculationFormsIsRefused)
{
    grid.SetMayEdit(true);
    TestHost(grid).CellEditor = [](const TBalanceGrid::TCellEditRequest &, QString &text) {
        text = u"123"_s;
        return true;
    };
    data->SetColumnName(u"IST"_s);
    auto *withSums = addColumn<TColObjManual>(2);
    withSums->SetSumsValid(true);
    addColumn<TColObjManual>(3);
    auto *formula = addColumn<TColObjCalc2>(4);
    formula->SetExpression(u"{IST}*2"_s);
    auto *difference = addColumn<TColObjCalc>(5);
    difference->SetColumn1(u"Ist"_s);
    difference->SetColumn2(u"Ist"_s);
    auto *percent = addColumn<TColObjPercent>(6);
    percent->SetColumn(u"IST"_s);
    addRow(ptAccount, 10, 1);
    addRow(ptAccount, 20, 1);
    TRowObject *sum = addRow(ptSum);
    addFormulaRow(u"F"_s, u"1+1"_s);
    addRow(ptLoss);
    addRow(ptCapitalLoss);
    TRowObject *manualRow = addRow(ptManual);
    grid.UpdateGridData();
    // the issue's cell: a manual column without sums on a sum row
    EXPECT_FALSE(grid.CalculatedCellRefusal(3, sum->TheRow()).isEmpty());

    int refusedCells = 0;
    int keptCells = 0;
    for (const bool typed : {true, false}) {
        for (int r = 1; r < grid.RowCount(); ++r) {
            for (int c = 2; c < grid.ColCount(); ++c) {
                const bool takesInput = qobject_cast<TColObjManual *>(grid.GetColObject(c)) ||
                                        grid.GetRowObject(r) == manualRow;
                if (!takesInput)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << (typed ? "typed" : "pasted") << " into cell " << c << "/" << r);
                const QString refusal = grid.CalculatedCellRefusal(c, r);
                const QString textBefore = grid.Cells(c, r);
                const double valueBefore = value(c, r);
                QString said;
                try {
                    if (typed) {
                        grid.EditCell(c, r);
                    } else {
                        grid.SetCol(c);
                        grid.SetRow(r);
                        grid.PasteCellTexts(u"123"_s);
                    }
                } catch (const Exception &e) {
                    said = e.Message();
                }
                EXPECT_EQ(said, refusal);
                if (!refusal.isEmpty()) {
                    ++refusedCells;
                    EXPECT_EQ(grid.Cells(c, r), textBefore);
                    EXPECT_TRUE(value(c, r) == valueBefore || std::isnan(valueBefore));
                    continue;
                }
                ++keptCells;
                EXPECT_DOUBLE_EQ(value(c, r), 123);
                grid.UpdateGridData();
                EXPECT_DOUBLE_EQ(value(c, r), 123);
                EXPECT_TRUE(grid.IsValueCurrent(c, r));
            }
        }
    }
    EXPECT_EQ(refusedCells, 2 * 8);
    EXPECT_GT(keptCells, 0);
}

// A change reached another way than through the host's greyed commands during a run (a
// queued call posted before it, which the run lets through with the other posted events) is
// refused: the run reads the rows it would delete.
TEST_F(BalanceCalcTest, AQueuedCallThatDeletesEveryRowIsRefusedWhileTheRunReadsThem)
{
    addRow(ptAccount, 10, 1);
    addRow(ptAccount, 20, 1);
    TRowObject *sum = addRow(ptSum);
    bool ran = false;
    QMetaObject::invokeMethod(
        &grid,
        [this, &ran] {
            grid.SelectRows(1, grid.RowCount() - 1);
            grid.DeleteSelection();
            ran = true;
        },
        Qt::QueuedConnection);
    grid.UpdateGridData();
    EXPECT_TRUE(ran);
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.GetRowObject(3), sum);
    EXPECT_DOUBLE_EQ(value(1, 3), 30);
    EXPECT_FALSE(HasNotCurrentValues(grid));
    // after the run the same call deletes them
    grid.SelectRows(1, grid.RowCount() - 1);
    grid.DeleteSelection();
    EXPECT_EQ(grid.RowCount(), 2);
}

// Whatever reaches the grid while the run lets posted calls through changes nothing: the
// cell formats, the row settings on the selection, a row's or a column's own setters, sizes
// and the report's settings. The run's own values, formats and errors come through.
TEST_F(BalanceCalcTest, QueuedChangesOfCellsRowsAndColumnsAreRefusedWhileTheRunReadsThem)
{
    addRow(ptAccount, 10, 1);
    addRow(ptAccount, 20, 1);
    addRow(ptSum);
    auto *formula = addColumn<TColObjCalc2>(2);
    formula->SetColumnName(u"DOPPELT"_s);
    data->SetColumnName(u"IST"_s);
    formula->SetExpression(u"{IST}*2"_s);
    grid.SelectRows(1, 2);
    // the stream holds the time it was written
    TestHost(grid).Clock = [] { return TDateTime(46002); };
    const auto sheet = [this] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        grid.SaveToFile(u"bericht.bpr"_s, buffer, TBalanceStreamKind::Memory);
        return buffer.data();
    };
    const struct
    {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"a frame", [&] { grid.SetFrameTop(1, 1, 2); }},
        {"a background colour", [&] { grid.SetBackColor(1, 2, clRed); }},
        {"a number format", [&] { grid.SetNumberFormat(1, 3, 5); }},
        {"a note", [&] { grid.SetNote(1, 1, u"Notiz"_s); }},
        {"the thresholds",
         [&] {
             grid.SetYellowThreshold(1, 1, 5);
             grid.SetRedThreshold(1, 1, 8);
         }},
        {"a bar group", [&] { grid.SetBarGroup(2, 1, 3); }},
        {"a text typed", [&] { grid.SetCells(1, 1, u"99"_s); }},
        {"a value set", [&] { grid.SetCellValue(2, 2, 99); }},
        {"a cell freed", [&] { grid.FreeCellObject(2, 1); }},
        {"the selected rows' kind", [&] { grid.SetRowType(ptSpace); }},
        {"the selected rows' level", [&] { grid.SetPanelLevel(3, false); }},
        {"the selected rows' colour", [&] { grid.SetPanelColor(clYellow); }},
        {"the selected rows' caption", [&] { grid.SetCaption(u"Neu"_s); }},
        {"a row's kind", [&] { grid.GetRowObject(1)->SetPanelType(ptSpace); }},
        {"a row's sign", [&] { grid.GetRowObject(2)->SetChangeSign(true); }},
        {"a row left out of the sums", [&] { grid.GetRowObject(2)->SetNotSummed(true); }},
        {"a row's name", [&] { grid.GetRowObject(3)->SetPanelName(u"SUMME"_s); }},
        {"a column's formula", [&] { formula->SetExpression(u"{IST}*3"_s); }},
        {"a column's name", [&] { data->SetColumnName(u"PLAN"_s); }},
        {"a column's caption", [&] { formula->SetCaption(u"Doppelt"_s); }},
        {"a column's width", [&] { grid.SetColWidthMM(2, 80); }},
        {"a row's height", [&] { grid.SetRowHeightMM(1, 30); }},
        {"the base period", [&] { grid.SetBasisPeriode(202401); }},
        {"the report's settings",
         [&] { grid.ChangeSettings([](TBalanceReportSettings &s) { s.ReportName = u"Neu"_s; }); }},
    };
    grid.UpdateGridData();
    ASSERT_DOUBLE_EQ(value(2, 3), 60);
    const QByteArray computed = sheet();
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        QMetaObject::invokeMethod(
            &grid,
            [&] {
                c.change();
                ran = true;
            },
            Qt::QueuedConnection);
        TraceCapture traces;
        grid.UpdateGridData();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(sheet() == computed);
        EXPECT_DOUBLE_EQ(value(2, 3), 60);
        const auto warnings = traces.OfKind(tkWarning);
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const auto &line) {
            return line.text.endsWith(u"ist nicht möglich: Der Bericht wird gerade berechnet."_s);
        }));
    }
}

// ---- one entry for every change of the sheet ---------------------------------------------------

namespace {

// The sheet of the table below: a data column (IST), a formula column over it (DOPPELT), a
// manual and a percent column; two account rows, their sum (SUMME), a formula row over it and
// a manual row; the account rows selected and copied.
void buildChangeSheet(TBalanceGrid &g, TProgressLog &log)
{
    g.EndLoading();
    TBalanceTestHost &host = TestHost(g);
    host.Clock = [] { return TDateTime(46002.25); };
    host.Progress = calculationProgress(log);
    // editors that change what they are given
    host.RowEditor = [](TRowObject &row, int) {
        row.SetCaption(u"Vom Dialog"_s);
        return 0;
    };
    host.ColumnEditor = [](TColObject &column, int) {
        column.SetCaption(u"Vom Dialog"_s);
        return true;
    };
    host.CellEditor = [](const TBalanceGrid::TCellEditRequest &, QString &text) {
        text = u"77"_s;
        return true;
    };
    g.SetColCount(5);
    g.SetRowCount(6);
    auto data = std::make_unique<TCalcFixedColumn>(&g, 1);
    data->Values = {{1, 10}, {2, 20}};
    data->SetCaption(u"Ist"_s);
    data->SetColumnName(u"IST"_s);
    g.SetColObject(1, std::move(data));
    auto formula = std::make_unique<TColObjCalc2>(&g, 2);
    formula->SetColumnName(u"DOPPELT"_s);
    formula->SetExpression(u"{IST}*2"_s);
    g.SetColObject(2, std::move(formula));
    g.SetColObject(3, std::make_unique<TColObjManual>(&g, 3));
    auto percent = std::make_unique<TColObjPercent>(&g, 4);
    percent->SetColumn(u"IST"_s);
    g.SetColObject(4, std::move(percent));
    const std::array<TRowType, 5> kinds{ptAccount, ptAccount, ptSum, ptCalc, ptManual};
    for (int r = 1; r <= 5; ++r) {
        auto row = std::make_unique<TRowObject>(&g);
        row->SetPanelType(kinds[size_t(r - 1)]);
        row->SetPanelLevel(r <= 2 ? 1 : 0);
        row->SetCaption(u"Zeile %1"_s.arg(r));
        g.SetRowObject(r, std::move(row));
    }
    g.GetRowObject(3)->SetPanelName(u"SUMME"_s);
    g.GetRowObject(4)->SetAccounts(u"{SUMME}*3"_s);
    // as a sum folded it once: a row dialog shows it again
    g.GetRowObject(1)->SetFoldedUp(1);
    g.SetCells(3, 1, u"5"_s);
    for (int r = 1; r <= 3; ++r)
        g.SetBarGroup(4, r, g.GetRowObject(3)->GetObjectID());
    g.SelectRows(1, 2);
    g.CopyToClipboard();
    g.SelectRows(1, 2);
    g.ClearUndo();
}

QByteArray sheetBytes(TBalanceGrid &g)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    g.SaveToFile(u"bericht.bpr"_s, buffer, TBalanceStreamKind::Memory);
    return buffer.data();
}

} // namespace

// Whatever calls an operation that changes the sheet while a calculation runs: a timer, a
// queued call, or a slot on one of the grid's signals (OnCalculatingChanged comes as the run
// starts, the others are emitted while it lets others run) finds it refused, and the sheet is
// byte for byte as the run alone leaves it. Every public operation of the grid that changes the
// sheet, and the setters of its rows and columns, in the table.
TEST(BalanceChangeScopeTest, EveryChangeDuringARunIsRefusedWhoeverAsksForIt)
{
    using TOp = std::function<void(TBalanceGrid &)>;
    const auto row = [](TBalanceGrid &g, int r) { return g.GetRowObject(r); };
    const auto col = [](TBalanceGrid &g, int c) { return g.GetColObject(c); };
    const std::vector<std::pair<const char *, TOp>> operations = {
        {"SetColCount", [](TBalanceGrid &g) { g.SetColCount(2); }},
        {"SetRowCount", [](TBalanceGrid &g) { g.SetRowCount(2); }},
        {"SetCells", [](TBalanceGrid &g) { g.SetCells(3, 2, u"99"_s); }},
        {"SetRowObject", [](TBalanceGrid &g) { g.SetRowObject(1, std::make_unique<TRowObject>(&g)); }},
        {"TakeRowObject", [](TBalanceGrid &g) { (void)g.TakeRowObject(1); }},
        {"SetColObject",
         [](TBalanceGrid &g) { g.SetColObject(3, std::make_unique<TColObjManual>(&g, 3)); }},
        {"TakeColObject", [](TBalanceGrid &g) { (void)g.TakeColObject(2); }},
        {"FreeCellObject", [](TBalanceGrid &g) { g.FreeCellObject(4, 1); }},
        {"SetCellValue", [](TBalanceGrid &g) { g.SetCellValue(1, 1, 99); }},
        {"SetCellValueShown", [](TBalanceGrid &g) { g.SetCellValueShown(2, 2, 99); }},
        {"SetFrameTop", [](TBalanceGrid &g) { g.SetFrameTop(1, 2, 3); }},
        {"SetFrameBottom", [](TBalanceGrid &g) { g.SetFrameBottom(1, 2, 3); }},
        {"SetFrameLeft", [](TBalanceGrid &g) { g.SetFrameLeft(2, 2, 3); }},
        {"SetFrameRight", [](TBalanceGrid &g) { g.SetFrameRight(2, 2, 3); }},
        {"SetYellowThreshold", [](TBalanceGrid &g) { g.SetYellowThreshold(1, 1, 5); }},
        {"SetRedThreshold", [](TBalanceGrid &g) { g.SetRedThreshold(1, 1, 8); }},
        {"SetBarGroup", [](TBalanceGrid &g) { g.SetBarGroup(4, 1, 0); }},
        {"SetNumberFormat", [](TBalanceGrid &g) { g.SetNumberFormat(1, 3, 5); }},
        {"SetBackColor", [](TBalanceGrid &g) { g.SetBackColor(1, 2, clRed); }},
        {"SetCellError", [](TBalanceGrid &g) { g.SetCellError(2, 1, 7); }},
        {"SetNote", [](TBalanceGrid &g) { g.SetNote(1, 1, u"Notiz"_s); }},
        {"SetZoomFactor", [](TBalanceGrid &g) { g.SetZoomFactor(2); }},
        {"SetColWidthMM", [](TBalanceGrid &g) { g.SetColWidthMM(2, 80); }},
        {"SetRowHeightMM", [](TBalanceGrid &g) { g.SetRowHeightMM(1, 30); }},
        {"ApplyAutoHeight", [](TBalanceGrid &g) { g.ApplyAutoHeight(1); }},
        {"SetSettings",
         [](TBalanceGrid &g) {
             TBalanceReportSettings s = g.Settings();
             s.HeaderLines = 2;
             g.SetSettings(s);
         }},
        {"ChangeSettings",
         [](TBalanceGrid &g) {
             g.ChangeSettings([](TBalanceReportSettings &s) { s.ReportName = u"Neu"_s; });
         }},
        {"SetColorInvalidData", [](TBalanceGrid &g) { g.SetColorInvalidData(clRed); }},
        {"SetSingleLineDown", [](TBalanceGrid &g) { g.SetSingleLineDown(true); }},
        {"SetBasisPeriode", [](TBalanceGrid &g) { g.SetBasisPeriode(202401); }},
        {"SetBaseDate", [](TBalanceGrid &g) { g.SetBaseDate(45000); }},
        {"SetBaseCurrency", [](TBalanceGrid &g) { g.SetBaseCurrency(u"CHF"_s); }},
        {"UpdateColHeaders",
         [](TBalanceGrid &g) {
             g.SetCells(1, 0, QString());
             g.UpdateColHeaders();
         }},
        {"MoveRow", [](TBalanceGrid &g) { g.MoveRow(1, 4); }},
        {"MoveColumn", [](TBalanceGrid &g) { g.MoveColumn(1, 3); }},
        {"DragColumns", [](TBalanceGrid &g) { g.DragColumns(1, 2, 3); }},
        {"DragRows", [](TBalanceGrid &g) { g.DragRows(1, 2, 3); }},
        {"InsertRow", [](TBalanceGrid &g) { g.InsertRow(false); }},
        {"AddRow",
         [](TBalanceGrid &g) {
             g.AddRow(u"NEU"_s, ptAccount, 0, u"Neu"_s, u"4000"_s, pcRight, atAlways, false);
         }},
        {"InsertColumn", [](TBalanceGrid &g) { g.InsertColumn(u"TColObjManual"_s, false); }},
        {"AddColumn", [](TBalanceGrid &g) { g.AddColumn(u"TColObjManual"_s); }},
        {"DeleteARow", [](TBalanceGrid &g) { g.DeleteARow(1); }},
        {"DeleteSelectedRows", [](TBalanceGrid &g) { g.DeleteSelectedRows(); }},
        {"DeleteAllRows", [](TBalanceGrid &g) { g.DeleteAllRows(); }},
        {"DeleteAColumn", [](TBalanceGrid &g) { g.DeleteAColumn(2); }},
        {"DeleteSelectedColumns",
         [](TBalanceGrid &g) {
             const TGridRect rows = g.Selection();
             g.SelectColumns(2);
             g.DeleteSelectedColumns();
             g.SetSelection(rows);
         }},
        {"DeleteAllColumns", [](TBalanceGrid &g) { g.DeleteAllColumns(); }},
        {"DeleteAll", [](TBalanceGrid &g) { g.DeleteAll(); }},
        {"DeleteSelection", [](TBalanceGrid &g) { g.DeleteSelection(); }},
        {"ClearCells", [](TBalanceGrid &g) { g.ClearCells(); }},
        {"ClearSelectedCells", [](TBalanceGrid &g) { g.ClearSelectedCells(); }},
        {"MoveSelectedColumns",
         [](TBalanceGrid &g) {
             const TGridRect rows = g.Selection();
             g.SelectColumns(2);
             g.MoveSelectedColumns(false);
             g.SetSelection(rows);
         }},
        {"MoveSelectedPanel", [](TBalanceGrid &g) { g.MoveSelectedPanel(false); }},
        {"SwapRows", [](TBalanceGrid &g) { g.SwapRows(1, 2); }},
        {"SortRows", [](TBalanceGrid &g) { g.SortRows(1, 1, true, 2); }},
        {"SetPanelFont", [](TBalanceGrid &g) { g.SetPanelFont(QFont(u"Courier"_s, 20)); }},
        {"SetPanelColor", [](TBalanceGrid &g) { g.SetPanelColor(clYellow); }},
        {"SetPanelLevel", [](TBalanceGrid &g) { g.SetPanelLevel(3, false); }},
        {"SetRowType", [](TBalanceGrid &g) { g.SetRowType(ptSpace); }},
        {"SetPanelShowOn", [](TBalanceGrid &g) { g.SetPanelShowOn(atPositive); }},
        {"SetResultColumn", [](TBalanceGrid &g) { g.SetResultColumn(pcLeft); }},
        {"SetSumSameLevel",
         [](TBalanceGrid &g) {
             g.SelectRows(3);
             g.SetSumSameLevel(true);
             g.SelectRows(1, 2);
         }},
        {"SetCaption", [](TBalanceGrid &g) { g.SetCaption(u"Neu"_s); }},
        {"SetAccounts", [](TBalanceGrid &g) { g.SetAccounts(u"4000"_s); }},
        {"DeleteAccount", [](TBalanceGrid &g) { g.DeleteAccount(0, 4000); }},
        {"EditRow", [](TBalanceGrid &g) { g.EditRow(1); }},
        {"EditColumn", [](TBalanceGrid &g) { g.EditColumn(3); }},
        {"EditCell",
         [](TBalanceGrid &g) {
             g.SetMayEdit(true);
             g.EditCell(3, 2);
             g.SetMayEdit(false);
         }},
        {"ApplyCopyFormat",
         [](TBalanceGrid &g) {
             g.SetCol(1);
             g.SetRow(4);
             g.BeginCopyFormat();
             g.SelectRows(1, 2);
             g.ApplyCopyFormat();
         }},
        {"CutToClipboard", [](TBalanceGrid &g) { g.CutToClipboard(); }},
        {"PasteFromClipboard", [](TBalanceGrid &g) { g.PasteFromClipboard(); }},
        {"PasteCellTexts",
         [](TBalanceGrid &g) {
             g.SetCol(3);
             g.SetRow(1);
             g.PasteCellTexts(u"8\r\n9"_s);
             g.SelectRows(1, 2);
         }},
        {"SettingsApplied", [](TBalanceGrid &g) { g.SettingsApplied(true); }},
        {"ResizeColumnByUser", [](TBalanceGrid &g) { g.ResizeColumnByUser(2, 70); }},
        {"ResizeRowByUser", [](TBalanceGrid &g) { g.ResizeRowByUser(2, 60); }},
        {"UnfoldAllRows",
         [](TBalanceGrid &g) {
             g.GetRowObject(3)->SetFolded(true);
             g.UnfoldAllRows();
         }},
        {"InsertRowsAt",
         [](TBalanceGrid &g) {
             std::vector<std::unique_ptr<TRowObject>> rows;
             rows.push_back(std::make_unique<TRowObject>());
             g.InsertRowsAt(1, std::move(rows));
         }},
        {"DeleteRowList", [](TBalanceGrid &g) { g.DeleteRowList({1, 2}); }},
        {"PermuteRows", [](TBalanceGrid &g) { g.PermuteRows(1, {1, 0}); }},
        {"NewReport", [](TBalanceGrid &g) { g.NewReport(); }},
        {"LoadFromFile",
         [](TBalanceGrid &g) {
             TBalanceGrid other;
             other.EndLoading();
             QBuffer buffer;
             buffer.open(QIODevice::ReadWrite);
             other.SaveToFile(QString(), buffer, TBalanceStreamKind::Memory);
             g.LoadFromFile(QString(), buffer, TBalanceStreamKind::Memory);
         }},
        {"SaveToFile",
         [](TBalanceGrid &g) {
             QBuffer buffer;
             buffer.open(QIODevice::WriteOnly);
             g.SaveToFile(u"anderer.bpr"_s, buffer, TBalanceStreamKind::File);
         }},
        {"Undo", [](TBalanceGrid &g) { g.Undo(); }},
        {"Redo", [](TBalanceGrid &g) { g.Redo(); }},
        {"UpdateGridData", [](TBalanceGrid &g) { g.UpdateGridData(); }},
        // the row's and the column's own operations and setters
        {"a row's ExpandRow", [row](TBalanceGrid &g) { row(g, 1)->ExpandRow(1); }},
        {"a row's Collapse", [row](TBalanceGrid &g) { row(g, 3)->Collapse(); }},
        {"a row's SetFolded", [row](TBalanceGrid &g) { row(g, 3)->SetFolded(true); }},
        {"a row's Assign", [row](TBalanceGrid &g) { row(g, 1)->Assign(*row(g, 4)); }},
        {"a row's kind", [row](TBalanceGrid &g) { row(g, 1)->SetPanelType(ptSpace); }},
        {"a row's accounts", [row](TBalanceGrid &g) { row(g, 4)->SetAccounts(u"{SUMME}"_s); }},
        {"a row's name", [row](TBalanceGrid &g) { row(g, 3)->SetPanelName(u"S"_s); }},
        {"a row's level", [row](TBalanceGrid &g) { row(g, 3)->SetPanelLevel(2); }},
        {"a row's sign", [row](TBalanceGrid &g) { row(g, 2)->SetChangeSign(true); }},
        {"a row's sum rule", [row](TBalanceGrid &g) { row(g, 2)->SetNotSummed(true); }},
        {"a row's caption", [row](TBalanceGrid &g) { row(g, 2)->SetCaption(u"Neu"_s); }},
        {"a row's colour", [row](TBalanceGrid &g) { row(g, 2)->SetColor(clRed); }},
        {"a row's height", [row](TBalanceGrid &g) { row(g, 2)->SetHeight(77); }},
        {"a row's data field", [row](TBalanceGrid &g) { row(g, 2)->SetUseDataField(2); }},
        {"a row's id", [row](TBalanceGrid &g) { row(g, 2)->SetObjectID(4711); }},
        {"a row's Rename", [row](TBalanceGrid &g) { (void)row(g, 3)->Rename(u"S"_s); }},
        {"a row's EditDialog",
         [row](TBalanceGrid &g) {
             TestHost(g).RowDialog = [](TRowObject &r, const QPoint &) {
                 r.SetCaption(u"Vom Dialog"_s);
                 return 0;
             };
             (void)row(g, 1)->EditDialog(QPoint());
         }},
        {"a column's Rename", [col](TBalanceGrid &g) { (void)col(g, 1)->Rename(u"PLAN"_s); }},
        {"a column's caption", [col](TBalanceGrid &g) { col(g, 2)->SetCaption(u"Neu"_s); }},
        {"a column's name", [col](TBalanceGrid &g) { col(g, 1)->SetColumnName(u"PLAN"_s); }},
        {"a column's formula",
         [col](TBalanceGrid &g) {
             qobject_cast<TColObjCalc2 *>(col(g, 2))->SetExpression(u"{IST}*3"_s);
         }},
        {"a column's sums",
         [col](TBalanceGrid &g) {
             qobject_cast<TColObjCalc2 *>(col(g, 2))->SetSumsValid(true);
         }},
        {"a column's id", [col](TBalanceGrid &g) { col(g, 3)->SetObjectID(4711); }},
    };

    // the sheet the run alone leaves
    TProgressLog plainLog;
    TBalanceGrid plain;
    buildChangeSheet(plain, plainLog);
    plain.UpdateGridData();
    const QByteArray computed = sheetBytes(plain);
    ASSERT_DOUBLE_EQ(plain.GetCellValue(2, 4), 180);

    // who asks: a timer, a queued call, or a slot on one of the grid's signals
    struct TCaller
    {
        const char *name;
        // sets Fire up to be called during the run; Emit: what the run's progress emits
        std::function<void(TBalanceGrid &, const std::function<void()> &)> connect;
        std::function<void(TBalanceGrid &)> emit;
    };
    const auto onSignal = [](auto signal, auto emitter) {
        return std::pair{std::function<void(TBalanceGrid &, const std::function<void()> &)>(
                             [signal](TBalanceGrid &g, const std::function<void()> &fire) {
                                 QObject::connect(&g, signal, &g, [&g, fire] {
                                     if (g.Calculating())
                                         fire();
                                 });
                             }),
                         std::function<void(TBalanceGrid &)>(emitter)};
    };
    std::vector<TCaller> callers = {
        {"a timer",
         [](TBalanceGrid &g, const std::function<void()> &fire) {
             QTimer::singleShot(0, &g, fire);
         },
         {}},
        {"a queued call",
         [](TBalanceGrid &g, const std::function<void()> &fire) {
             QMetaObject::invokeMethod(&g, fire, Qt::QueuedConnection);
         },
         {}},
    };
    const auto addSignal = [&](const char *name, auto signal, auto emitter) {
        auto [connect, emit] = onSignal(signal, emitter);
        callers.push_back({name, connect, emit});
    };
    addSignal("OnCalculatingChanged", &TBalanceGrid::OnCalculatingChanged, [](TBalanceGrid &) {});
    addSignal("Invalidated", &TBalanceGrid::Invalidated,
              [](TBalanceGrid &g) { Q_EMIT g.Invalidated(); });
    addSignal("RowInvalidated", &TBalanceGrid::RowInvalidated,
              [](TBalanceGrid &g) { Q_EMIT g.RowInvalidated(1); });
    addSignal("OnColWidthChanged", &TBalanceGrid::OnColWidthChanged,
              [](TBalanceGrid &g) { Q_EMIT g.OnColWidthChanged(); });
    addSignal("OnRowHeightChanged", &TBalanceGrid::OnRowHeightChanged,
              [](TBalanceGrid &g) { Q_EMIT g.OnRowHeightChanged(); });
    addSignal("OnPanelNameChanged", &TBalanceGrid::OnPanelNameChanged, [](TBalanceGrid &g) {
        Q_EMIT g.OnPanelNameChanged(g.GetRowObject(3), u"SUMME"_s, u"SUMME"_s);
    });
    addSignal("OnColumnNameChanged", &TBalanceGrid::OnColumnNameChanged, [](TBalanceGrid &g) {
        Q_EMIT g.OnColumnNameChanged(g.GetColObject(1), u"IST"_s, u"IST"_s);
    });
    addSignal("OnUndoStateChanged", &TBalanceGrid::OnUndoStateChanged,
              [](TBalanceGrid &g) { Q_EMIT g.OnUndoStateChanged(); });
    addSignal("OnSelectCells", &TBalanceGrid::OnSelectCells,
              [](TBalanceGrid &g) { Q_EMIT g.OnSelectCells(1, 1, 1, 1); });
    // every signal of the grid is in the table
    const QMetaObject &meta = TBalanceGrid::staticMetaObject;
    int signalCount = 0;
    for (int m = meta.methodOffset(); m < meta.methodCount(); ++m)
        signalCount += meta.method(m).methodType() == QMetaMethod::Signal;
    ASSERT_EQ(int(callers.size()) - 2, signalCount);

    for (const auto &[name, operation] : operations) {
        for (const TCaller &caller : callers) {
            SCOPED_TRACE(std::string(name) + " from " + caller.name);
            TProgressLog log;
            TBalanceGrid g;
            buildChangeSheet(g, log);
            bool asked = false;
            const std::function<void()> fire = [&g, &asked, op = operation] {
                if (std::exchange(asked, true))
                    return;
                // as a timer's or a slot's handler would: a refusal that raises is shown
                try {
                    op(g);
                } catch (const Exception &) {
                }
            };
            caller.connect(g, fire);
            if (caller.emit)
                log.onStep = [&g, &caller] { caller.emit(g); };
            g.UpdateGridData();
            EXPECT_TRUE(asked);
            EXPECT_TRUE(sheetBytes(g) == computed);
            EXPECT_DOUBLE_EQ(g.GetCellValue(2, 4), 180);
        }
    }
}

// ---- a report over the test tables of both engines ---------------------------------------------

namespace {

// The balance tables of the suite in a database of that engine, with a user allowed to see
// companies 1 to 3, the master-data readers and the engine's database reference on it.
class TBalanceReportDatabase
{
public:
    explicit TBalanceReportDatabase(const char *kind, bool demo = false)
    {
        if (demo) {
            DemoClient::MakeDemoMasterData(builder);
            DemoClient::MakeDemoBalances(builder);
        } else {
            SuiteDb::AddBalanceTables(builder);
        }
        if (!engine.Open(QString::fromLatin1(kind), db, builder))
            return;
        BalanceFixtures::SignInWithCompanyRights(u"MEIER"_s, {u"FB"_s, u"KR"_s}, 3);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitKST32(QString(), varFiBu, &db);
        SetSarveloDatabase(&db);
        open = true;
    }
    ~TBalanceReportDatabase() { SetSarveloDatabase(nullptr); }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    bool open = false;
};

// Actual and plan balances of 2024, their difference as a formula column, under a sum row,
// a loss row and a formula row.
void buildReport(TBalanceGrid &grid)
{
    grid.EndLoading();
    grid.SetColCount(4);
    grid.SetRowCount(7);
    auto ist = std::make_unique<TColObjRange>(&grid, 1);
    ist->SetPeriodFrom(202401);
    ist->SetPeriodTo(202412);
    ist->SetUseVortrag(true);
    ist->SetColumnName(u"Ist"_s);
    grid.SetColObject(1, std::move(ist));
    auto plan = std::make_unique<TColObjPlan>(&grid, 2);
    plan->SetPeriodFrom(202401);
    plan->SetPeriodTo(202412);
    plan->SetPlanname(u"Budget 2024"_s);
    plan->SetColumnName(u"Plan"_s);
    grid.SetColObject(2, std::move(plan));
    auto difference = std::make_unique<TColObjCalc2>(&grid, 3);
    difference->SetExpression(u"{Ist} - {Plan}"_s);
    grid.SetColObject(3, std::move(difference));
    const struct
    {
        TRowType type;
        QString accounts;
        QString name;
        int level;
    } rows[] = {
        {ptAccount, u"[1] 1200"_s, u"Bank"_s, 1},   {ptAccount, u"[1] 4200"_s, QString(), 1},
        {ptAccount, u"[1] 8400"_s, u"Erloes"_s, 1}, {ptSum, QString(), QString(), 0},
        {ptLoss, QString(), QString(), 0},          {ptCalc, u"{Bank} + {Erloes}"_s, QString(), 0},
    };
    int r = 1;
    for (const auto &spec : rows) {
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(spec.type);
        row->SetPanelLevel(spec.level);
        grid.SetRowObject(r, std::move(row));
        TRowObject *object = grid.GetRowObject(r);
        if (!spec.accounts.isEmpty())
            object->SetAccounts(spec.accounts);
        if (!spec.name.isEmpty())
            object->SetPanelName(spec.name);
        ++r;
    }
}

// Every data cell as "text|error".
QStringList cellsOf(const TBalanceGrid &grid)
{
    QStringList cells;
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            cells << grid.Cells(c, r) + u'|' + QString::number(grid.GetCellError(c, r));
    return cells;
}

QStringList computeReport(const char *kind)
{
    TBalanceReportDatabase database(kind);
    if (!database.open)
        return {};
    TBalanceGrid grid;
    buildReport(grid);
    grid.UpdateGridData();
    return cellsOf(grid);
}

} // namespace

TEST(BalanceReportTest, TheSameReportGivesTheSameCellsOnBothEngines)
{
    Responder().Reset();
    const QStringList sqlite = computeReport("sqlite");
    const QStringList mariadb = computeReport("mariadb");
    ASSERT_FALSE(sqlite.isEmpty());
    if (mariadb.isEmpty())
        GTEST_FAIL() << "no MariaDB server";
    EXPECT_EQ(sqlite, mariadb);
    EXPECT_TRUE(Responder().messages.isEmpty());
    // the bank of company 1 with its carry-forward, as the query tests work it out
    EXPECT_EQ(sqlite.at(0), u"1.975,00|0"_s);
    for (const QString &cell : sqlite)
        EXPECT_TRUE(cell.endsWith(u"|0"_s)) << cell.toStdString();
}

class BalanceReportEngineTest : public testing::TestWithParam<const char *>
{
};

TEST_P(BalanceReportEngineTest, AConnectionLostDuringTheQueriesMarksTheCellsAndGivesOneMessage)
{
    Responder().Reset();
    TBalanceReportDatabase database(GetParam());
    if (!database.open)
        GTEST_FAIL() << "no database of that engine";
    TBalanceGrid grid;
    buildReport(grid);
    TProgressLog log;
    // from the second row on the database is gone and cannot be reached again
    log.onStep = [&] {
        if (log.text == ReadingStep && log.stepsOfText == 4) {
            database.db.Close();
            database.db.SetConnectionString(u"DRIVER={Nicht vorhanden};"_s);
        }
    };
    TestHost(grid).Progress = calculationProgress(log);
    const TBalanceCalcResult result = grid.UpdateGridData();

    EXPECT_EQ(grid.Cells(1, 1), u"1.975,00"_s);
    EXPECT_EQ(grid.GetCellError(1, 1), 0);
    for (int r : {2, 3}) {
        for (int c : {1, 2, 3}) {
            EXPECT_EQ(grid.GetCellError(c, r), CellErrorFailedValue) << c << "/" << r;
            EXPECT_TRUE(grid.Cells(c, r).isEmpty()) << c << "/" << r;
        }
    }
    // the sum, the loss row and the formula row over them are no valid numbers either
    EXPECT_EQ(grid.GetCellError(1, 4), CellErrorFailedValue);
    EXPECT_EQ(grid.GetCellError(1, 5), CellErrorFailedValue);
    EXPECT_NE(grid.GetCellError(1, 6), 0);
    const QStringList messages = BalanceCalcMessages(result);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(u"Fehler bei der Datenabfrage!"_s))
        << messages[0].toStdString();
    EXPECT_TRUE(Responder().messages.isEmpty());
    EXPECT_EQ(log.finishes, 1);
}

TEST_P(BalanceReportEngineTest, TheReadsOfARecalculationShareOneTransactionThatEndsWithIt)
{
    Responder().Reset();
    TBalanceReportDatabase database(GetParam());
    if (!database.open)
        GTEST_FAIL() << "no database of that engine";
    const bool native = QString::fromLatin1(GetParam()) == u"sqlite"_s;
    const struct Case
    {
        const char *what;
        bool dropPlans; // the plan queries fail
        int cancelAt;   // the run is cancelled at that cell of its reading (0: never)
    } cases[] = {{"a run", false, 0}, {"a failing run", true, 0}, {"a cancelled run", false, 3}};
    int writes = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.dropPlans)
            database.db.Execute(u"DROP TABLE "_s +
                                database.builder.Table(u"Plansaldo"_s).Name(database.engine.Kind));
        TBalanceGrid grid;
        buildReport(grid);
        TProgressLog log;
        int heldSteps = 0;
        int kept = 0;
        log.onStep = [&] {
            heldSteps += database.db.ReadsHeld() ? 1 : 0;
            kept = std::max(kept, KeptBalanceQueryCount());
            if (log.text == ReadingStep && log.stepsOfText == c.cancelAt)
                grid.CancelCalculation();
        };
        TestHost(grid).Progress = calculationProgress(log);
        const TBalanceCalcResult result = grid.UpdateGridData();
        // the native engine held its reads while the queries ran; the server keeps its way
        if (native)
            EXPECT_GT(heldSteps, 0);
        else
            EXPECT_EQ(heldSteps, 0);
        EXPECT_FALSE(database.db.ReadsHeld());
        EXPECT_FALSE(database.db.InTransaction());
        // the run's queries were kept for its cells and freed at its end
        EXPECT_GT(kept, 0);
        EXPECT_EQ(KeptBalanceQueryCount(), 0);
        if (c.dropPlans)
            EXPECT_FALSE(result.FailedSources.isEmpty()); // it did fail
        if (native) {
            // a writer on another connection is not kept waiting
            TDatabase writer;
            writer.SetLoginPrompt(false);
            writer.Params() = database.db.Params();
            writer.SetConnectionString(database.db.ConnectionString() + u";Timeout=50"_s);
            EXPECT_NO_THROW(
                writer.Execute(u"CREATE TABLE schreiber_%1 (a INTEGER)"_s.arg(++writes)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BalanceReportEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

TEST(BalanceReportTest, AnAtPositiveRangeWithANegativeValueGivesZero)
{
    Responder().Reset();
    TBalanceReportDatabase database("sqlite");
    ASSERT_TRUE(database.open);
    TBalanceGrid grid;
    buildReport(grid);
    TRowObject *revenue = grid.GetRowObject(3); // [1] 8400, a credit balance
    grid.UpdateGridData();
    const double credit = grid.GetCellValue(1, 3);
    ASSERT_LT(credit, 0);

    revenue->SetPanelShowOn(atPositive);
    grid.UpdateGridData();
    EXPECT_EQ(grid.Cells(1, 3), u"0,00"_s);
    EXPECT_EQ(grid.GetCellError(1, 3), 0);
    // the sum and the loss row no longer see the credit
    EXPECT_DOUBLE_EQ(grid.GetCellValue(1, 4), grid.GetCellValue(1, 1) + grid.GetCellValue(1, 2));
    EXPECT_DOUBLE_EQ(grid.GetCellValue(1, 5), -grid.GetCellValue(1, 4));

    revenue->SetPanelShowOn(atNegative);
    grid.UpdateGridData();
    EXPECT_DOUBLE_EQ(grid.GetCellValue(1, 3), credit);
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST(BalanceReportTest, EveryShowOnRuleGivesTheSameCellsAfterSaveAndLoad)
{
    Responder().Reset();
    RegisterBalancePanelClasses();
    TBalanceReportDatabase database("sqlite");
    ASSERT_TRUE(database.open);
    const QString folder = TestSupport::FreshDir(u"vorzeichen"_s);
    // the text each rule gives the revenue row: the rules other than "Nie" as they always
    // were, "Nie" without a sign, so that it reads back as the row's own rule
    const struct
    {
        TEvaluationType rule;
        QString text;
    } rules[] = {
        {atAlways, u"[1] ±8400; "_s},
        {atPositive, u"[1] +8400; "_s},
        {atNegative, u"[1] -8400; "_s},
        {atNever, u"[1] 8400; "_s},
    };
    for (const auto &rule : rules) {
        // the rule set on the row, or chosen first and the range then given as the row
        // dialog writes it (its sign the rule chosen)
        for (const bool ruleFirst : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "rule " << int(rule.rule) << (ruleFirst ? ", then the range" : ""));
            TBalanceGrid grid;
            buildReport(grid);
            TRowObject *revenue = grid.GetRowObject(3); // [1] 8400, a credit balance
            if (ruleFirst) {
                revenue->SetAccounts(QString());
                revenue->SetPanelShowOn(rule.rule);
                TAccountList ranges;
                ranges.Add(1, 8400, 8400, rule.rule);
                revenue->SetAccounts(ranges.BuildAccountString());
            } else {
                // a different rule first, so that every case changes it
                revenue->SetPanelShowOn(rule.rule == atAlways ? atNegative : atAlways);
                revenue->SetPanelShowOn(rule.rule);
            }
            EXPECT_EQ(revenue->Accounts(), rule.text);
            grid.UpdateGridData();
            // the credit shows where the rule lets it
            EXPECT_EQ(grid.Cells(1, 3) == u"0,00"_s,
                      rule.rule == atPositive || rule.rule == atNever)
                << grid.Cells(1, 3).toStdString();
            const QStringList before = cellsOf(grid);

            const QString file = QDir(folder).absoluteFilePath(u"a.bpr"_s);
            grid.SaveToFile(file);
            TBalanceGrid reopened;
            reopened.LoadFromFile(file);
            EXPECT_EQ(reopened.GetRowObject(3)->Accounts(), revenue->Accounts());
            EXPECT_EQ(reopened.GetRowObject(3)->PanelShowOn(), rule.rule);
            reopened.UpdateGridData();
            EXPECT_EQ(cellsOf(reopened), before);
        }
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_P(BalanceReportEngineTest, EveryTotalOfTheDemoReportsIsTheSumOfTheRowsItShows)
{
    Responder().Reset();
    RegisterBalancePanelClasses();
    TBalanceReportDatabase database(GetParam(), true);
    if (!database.open)
        GTEST_FAIL() << "no database of that engine";
    const QString folder = TestSupport::FreshDir(u"demo-summen"_s);
    int totals = 0;
    for (int i = 0; i < DemoClient::DemoBalanceReportCount(); ++i) {
        SCOPED_TRACE(i);
        // written and opened as the demo's files are
        const QString file =
            QDir(folder).absoluteFilePath(DemoClient::DemoBalanceReportFileName(i));
        {
            TBalanceGrid built;
            DemoClient::BuildDemoBalanceReport(i, built, database.builder.Seed().Year());
            built.SaveToFile(file);
        }
        TBalanceGrid grid;
        grid.LoadFromFile(file);
        grid.UpdateGridData();
        totals += BalanceSumWalk::ExpectTotalsOfTheShownRows(grid);
        for (int r = 1; r < grid.RowCount(); ++r)
            for (int c = 1; c < grid.ColCount(); ++c)
                EXPECT_EQ(grid.GetCellError(c, r), 0) << c << "/" << r;
    }
    // the balance sheet's two sums in two columns, the cost centres' sum in two
    EXPECT_EQ(totals, 6);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u" | "_s).toStdString();
}

TEST_P(BalanceReportEngineTest, TheDemoReportsGiveTheSameValuesInOtherColumnOrders)
{
    Responder().Reset();
    RegisterBalancePanelClasses();
    TBalanceReportDatabase database(GetParam(), true);
    if (!database.open)
        GTEST_FAIL() << "no database of that engine";
    const QString folder = TestSupport::FreshDir(u"demo-spalten"_s);
    int compared = 0;
    for (int i = 0; i < DemoClient::DemoBalanceReportCount(); ++i) {
        SCOPED_TRACE(i);
        const QString file =
            QDir(folder).absoluteFilePath(DemoClient::DemoBalanceReportFileName(i));
        {
            TBalanceGrid built;
            DemoClient::BuildDemoBalanceReport(i, built, database.builder.Seed().Year());
            built.SaveToFile(file);
        }
        // the report as it is opened, its columns moved to the places of the order
        // (order[k]: where the report's column k + 1 stands), computed
        const auto compute = [&](const std::vector<int> &order) {
            TBalanceGrid grid;
            grid.LoadFromFile(file);
            std::vector<int> at(order.size());
            std::iota(at.begin(), at.end(), 1); // at[p - 1]: the report's column at place p
            for (int p = 1; p <= int(order.size()); ++p) {
                const auto k = int(std::ranges::find(order, p) - order.begin()) + 1;
                const auto from = int(std::ranges::find(at, k) - at.begin()) + 1;
                grid.MoveColumn(from, p);
                std::rotate(at.begin() + p - 1, at.begin() + from - 1, at.begin() + from);
            }
            grid.UpdateGridData();
            QStringList cells;
            for (size_t k = 0; k < order.size(); ++k)
                for (int r = 1; r < grid.RowCount(); ++r)
                    cells << grid.Cells(order[k], r) + u'|' +
                                 QString::number(grid.GetCellError(order[k], r));
            return cells;
        };
        TBalanceGrid shape;
        shape.LoadFromFile(file);
        const int n = shape.ColCount() - 1;
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 1);
        const QStringList first = compute(order);
        std::vector<std::vector<int>> orders = {{order.rbegin(), order.rend()}};
        std::mt19937 random(91 + i);
        for (int k = 0; k < 4; ++k) {
            std::shuffle(order.begin(), order.end(), random);
            orders.push_back(order);
        }
        for (const std::vector<int> &other : orders) {
            EXPECT_EQ(compute(other), first) << orderText(other).toStdString();
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u" | "_s).toStdString();
}

// What a recalculation keeps beside the values: each balance cell's single results are what
// the cell's own statement gives (company, account and value to the last digit, in its
// order), also with the balance columns widened to every company; the undo snapshot the run
// takes is the report as it was opened, and undo and redo give back the file of the report
// before and after the run byte for byte.
TEST_P(BalanceReportEngineTest, TheDemoReportsKeepTheirCellsSingleResultsAndUndoExactly)
{
    Responder().Reset();
    RegisterBalancePanelClasses();
    TBalanceReportDatabase database(GetParam(), true);
    if (!database.open)
        GTEST_FAIL() << "no database of that engine";
    const QString folder = TestSupport::FreshDir(u"demo-einzelwerte"_s);
    const auto itemsText = [](const TResultList &list) {
        QStringList items;
        for (int i = 0; i < list.Count(); ++i) {
            const TResultListItem &item = *list.Items(i);
            items << u"%1/%2=%3"_s.arg(item.CompanyNo)
                         .arg(item.AccountNo)
                         .arg(QString::number(item.Value, 'g', 17));
        }
        return items.join(u"; "_s);
    };
    const auto fileBytes = [&](TBalanceGrid &grid, const QString &name) {
        const QString path = QDir(folder).absoluteFilePath(name);
        grid.SaveToFile(path);
        return TestSupport::ReadFile(path);
    };
    int cells = 0, severalCompanies = 0;
    for (int i = 0; i < DemoClient::DemoBalanceReportCount(); ++i) {
        for (const bool everyCompany : {false, true}) {
            SCOPED_TRACE(testing::Message() << i << (everyCompany ? " every company" : ""));
            const QString file =
                QDir(folder).absoluteFilePath(DemoClient::DemoBalanceReportFileName(i));
            {
                TBalanceGrid built;
                DemoClient::BuildDemoBalanceReport(i, built, database.builder.Seed().Year());
                // the columns and the rows' ranges of company 1 widened to every company
                for (int c = 1; everyCompany && c < built.ColCount(); ++c) {
                    if (auto *range = qobject_cast<TColObjRange *>(built.GetColObject(c))) {
                        range->SetCompanyFrom(0);
                        range->SetCompanyTo(999);
                    }
                }
                for (int r = 1; everyCompany && r < built.RowCount(); ++r) {
                    TRowObject *row = built.GetRowObject(r);
                    if (row && IsBalanceRowType(row->PanelType()))
                        row->SetAccounts(row->Accounts().replace(u"[1]"_s, u"[0]"_s));
                }
                built.SaveToFile(file);
            }
            TBalanceGrid opened;
            opened.LoadFromFile(file);
            TestHost(opened).Clock = [] { return 46000.5; };
            TBalanceGrid grid;
            grid.LoadFromFile(file);
            TestHost(grid).Clock = [] { return 46000.5; };
            const int undoBefore = grid.UndoCount();
            grid.UpdateGridData();

            TFirmenList *companies = GetCompanies();
            ASSERT_NE(companies, nullptr);
            TResultList own;
            for (int r = 1; r < grid.RowCount(); ++r) {
                TRowObject *row = grid.GetRowObject(r);
                for (int c = 1; c < grid.ColCount(); ++c) {
                    TColObject *column = grid.GetColObject(c);
                    const TCellObject *cell = grid.GetCellObject(c, r);
                    if (!row || !column || !IsBalanceRowType(row->PanelType()) ||
                        typeid(*column) != typeid(TColObjRange))
                        continue;
                    SCOPED_TRACE(testing::Message() << "cell " << c << "/" << r);
                    const auto &range = static_cast<const TColObjRange &>(*column);
                    uSarveloVarG::GetIstData(
                        range.CompanyFrom(), range.CompanyTo(), companies, range.PeriodFrom(),
                        range.PeriodTo(), &row->AccountList(), range.UseVortrag(),
                        range.UseLastPeri(), range.UseDataField(), range.Branches(), &own);
                    ASSERT_TRUE(cell && cell->HasResultList());
                    const TResultList &kept = *grid.KeptResultList(c, r);
                    EXPECT_EQ(itemsText(kept), itemsText(own));
                    ++cells;
                    for (int k = 1; k < kept.Count(); ++k)
                        if (kept.Items(k)->CompanyNo != kept.Items(0)->CompanyNo) {
                            ++severalCompanies;
                            break;
                        }
                }
            }

            // the snapshot before the run is the report as opened
            ASSERT_EQ(grid.UndoCount(), undoBefore + 1);
            opened.SaveForUndo(unUpdateData);
            ASSERT_EQ(opened.UndoCount(), undoBefore + 1);
            EXPECT_TRUE(grid.UndoSnapshot(undoBefore) == opened.UndoSnapshot(undoBefore));
            const QByteArray before = fileBytes(opened, u"geoeffnet.bpr"_s);
            const QByteArray computed = fileBytes(grid, u"berechnet.bpr"_s);
            EXPECT_FALSE(computed == before);
            ASSERT_TRUE(grid.Undo());
            EXPECT_TRUE(fileBytes(grid, u"zurueck.bpr"_s) == before);
            ASSERT_TRUE(grid.Redo());
            EXPECT_TRUE(fileBytes(grid, u"wieder.bpr"_s) == computed);
        }
    }
    EXPECT_GT(cells, 0);
    EXPECT_GT(severalCompanies, 0);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u" | "_s).toStdString();
}

TEST(BalanceReportTest, ADemoReportIsComputedCellForCellFromTheDemoRows)
{
    Responder().Reset();
    TBalanceReportDatabase database("sqlite", true);
    ASSERT_TRUE(database.open);
    const int y = database.builder.Seed().Year();
    const auto total = [&](const QString &table, const QString &accountField, int account,
                           const QString &periodField, int from, int to, const QString &kindField) {
        double sum = 0;
        for (const QVariantMap &r : database.builder.Table(table).Rows) {
            const int period = r.value(periodField).toInt();
            if (r.value(u"Firmennummer"_s).toInt() != 1 ||
                r.value(accountField).toInt() != account || period < from || period > to ||
                (!kindField.isEmpty() && r.value(kindField).toInt() == 0))
                continue;
            const QString debit =
                table == u"Plansaldo"_s ? u"Soll_Saldo"_s : u"Soll_Anfangs_Saldo"_s;
            sum += r.value(debit).toDouble() + r.value(u"Haben_Saldo"_s).toDouble();
        }
        return sum;
    };
    const auto lastYear = [&](int account) {
        return total(u"Periodensaldo"_s, u"KONTO_NR"_s, account, u"Buch_Periode"_s,
                     (y - 1) * 100 + 1, (y - 1) * 100 + 12, u"Buch_Periode_Art"_s);
    };
    const auto planned = [&](int account) {
        return total(u"Plansaldo"_s, u"Position_Konto"_s, account, u"Plan_Periode"_s, y * 100 + 1,
                     y * 100 + 12, QString());
    };

    // last year's actual balances against this year's plan
    TBalanceGrid grid;
    buildReport(grid);
    auto *actual = qobject_cast<TColObjRange *>(grid.GetColObject(1));
    actual->SetPeriodFrom((y - 1) * 100 + 1);
    actual->SetPeriodTo((y - 1) * 100 + 12);
    actual->SetUseVortrag(false);
    auto *plan = qobject_cast<TColObjPlan *>(grid.GetColObject(2));
    plan->SetPeriodFrom(y * 100 + 1);
    plan->SetPeriodTo(y * 100 + 12);
    plan->SetPlanname(DemoClient::DemoPlanName(database.builder.Seed()));
    // rows: revenue 8400, material 4200, then sum, loss row and "{Revenue} + {Material}"
    grid.GetRowObject(1)->SetAccounts(u"[1] 8400"_s);
    grid.GetRowObject(2)->SetAccounts(u"[1] 4200"_s);
    grid.GetRowObject(2)->SetPanelName(u"Material"_s);
    grid.GetRowObject(3)->SetPanelType(ptCalc);
    grid.GetRowObject(3)->SetAccounts(u"{Bank} + {Material}"_s);
    grid.GetRowObject(6)->SetPanelType(ptSum);
    grid.GetRowObject(6)->SetSumDown(false);
    grid.GetRowObject(6)->SetSumSameLevel(true);
    grid.GetRowObject(4)->SetPanelType(ptSpace);
    grid.UpdateGridData();

    const double l1 = lastYear(8400), l2 = lastYear(4200);
    const double p1 = planned(8400), p2 = planned(4200);
    ASSERT_LT(l1, 0);
    ASSERT_GT(l2, 0);
    ASSERT_NE(p1, 0);
    const double expected[][3] = {
        {l1, p1, l1 - p1},                                  // revenue
        {l2, p2, l2 - p2},                                  // material
        {l1 + l2, p1 + p2, (l1 - p1) + (l2 - p2)},          // formula row
        {0, 0, 0},                                          // blank
        {-(l1 + l2), -(p1 + p2), -((l1 - p1) + (l2 - p2))}, // loss row
        {l1 + l2, p1 + p2, (l1 - p1) + (l2 - p2)},          // sum: loss, formula and both accounts
    };
    for (int r = 1; r <= 6; ++r) {
        if (r == 4)
            continue;
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(grid.Cells(c, r), Format(u"%.2n"_s, {expected[r - 1][c - 1]}))
                << "row " << r << ", column " << c;
            EXPECT_EQ(grid.GetCellError(c, r), 0) << "row " << r << ", column " << c;
        }
    }
    EXPECT_TRUE(Responder().messages.isEmpty());
}
