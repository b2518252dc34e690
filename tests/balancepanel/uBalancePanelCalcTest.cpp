#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/TestSupport.h"
#include "expression/Evaluate.h"
#include "platform/Dialogs.h"
#include "platform/ProgressSink.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

// A data column with fixed values per row in place of the queries: counts what it is asked
// and can fail for chosen rows the way a failing query does.
class TFixedColumn : public TColObject
{
public:
    explicit TFixedColumn(TBalanceGrid *Grid, int Col) : TColObject(Grid, Col) {}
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
        if (FailingRows.contains(r)) {
            Grid()->ReportDataFailure(Caption(), u"Verbindung verloren"_s);
            Text.clear();
            return;
        }
        const auto found = Values.find(r);
        Text = found == Values.end() ? QString() : QString::number(found->second, 'f', 2);
        Text.replace(u'.', u',');
    }

    std::map<int, double> Values;
    QList<int> FailingRows;
    QString ErrorText;
    int Calls = 0;
    std::function<void(int)> OnGetValue;
};

// Records what a calculation shows of its progress.
struct TProgressLog
{
    int starts = 0;
    int finishes = 0;
    int steps = 0;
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
        if (fLog.onStep)
            fLog.onStep();
    }
    void Finish() override { ++fLog.finishes; }
    bool Cancelled() override { return fLog.cancel; }

private:
    TProgressLog &fLog;
};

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
        grid.Loading = false;
        grid.SetColCount(2);
        grid.SetRowCount(2);
        grid.OnCreateCalcProgress = [this] { return std::make_unique<TRecordingProgress>(log); };
        data = addColumn<TFixedColumn>(1);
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

    double value(int c, int r) const { return grid.GetCellValue(c, r); }

    TBalanceGrid grid;
    TFixedColumn *data = nullptr;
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
    EXPECT_EQ(log.starts, 3);
    EXPECT_EQ(log.finishes, 3);
    // the second run asks only the text row again: the data cell is current
    EXPECT_EQ(data->Calls, callsOfOneRun + 1);
}

TEST_F(BalanceCalcTest, LockedOrFaultyColumnsChangeNothing)
{
    TRowObject *row = addRow(ptAccount, 10);
    grid.Lock_UpdateGrid = true;
    grid.SetChanged(false);
    grid.UpdateGridData();
    EXPECT_EQ(data->Calls, 0);
    EXPECT_EQ(log.starts, 0);
    EXPECT_FALSE(grid.Changed());

    grid.Lock_UpdateGrid = false;
    data->ErrorText = u"Spalte Ist: kein Zeitraum"_s;
    std::vector<std::array<int, 4>> selected;
    grid.OnSelectCells = [&](int l, int t, int r, int b) { selected.push_back({l, t, r, b}); };
    grid.UpdateGridData();
    EXPECT_EQ(data->Calls, 0);
    EXPECT_EQ(log.starts, 0);
    EXPECT_FALSE(row->Executed());
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_EQ(Responder().messages[0].text, u"Spalte Ist: kein Zeitraum\r\n"_s);
    EXPECT_EQ(Responder().messages[0].type, mtError);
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
    EXPECT_FALSE(grid.Calculating);

    // cancelled: the rows are not current afterwards
    log.onStep = [&] { grid.CalcCancelRequested = true; };
    grid.GetRowObject(1)->SetExecuted(false);
    grid.UpdateGridData();
    EXPECT_EQ(log.finishes, 2);
    EXPECT_FALSE(grid.GetRowObject(1)->Executed());
    EXPECT_FALSE(grid.Calculating);

    // a column that raises something unexpected: the error goes on, the window closes
    log.onStep = nullptr;
    data->OnGetValue = [](int) { throw std::runtime_error("kaputt"); };
    EXPECT_THROW(grid.UpdateGridData(), std::runtime_error);
    EXPECT_EQ(log.finishes, 3);
    EXPECT_FALSE(grid.Calculating);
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

    grid.UpdateGridData();
    EXPECT_EQ(grid.GetCellError(1, good->TheRow()), 0);
    EXPECT_DOUBLE_EQ(value(1, good->TheRow()), 10);
    for (const TRowObject *row : {bad1, bad2, sum, loss}) {
        EXPECT_EQ(grid.GetCellError(1, row->TheRow()), TBalanceGrid::CellErrorDataFailed)
            << row->TheRow();
        EXPECT_TRUE(grid.Cells(1, row->TheRow()).isEmpty());
    }
    // a formula over a failed cell is no valid-looking number either
    EXPECT_EQ(grid.GetCellError(2, bad1->TheRow()), TBalanceGrid::CellErrorDataFailed);
    EXPECT_EQ(grid.GetCellError(2, sum->TheRow()), TBalanceGrid::CellErrorDataFailed);
    EXPECT_EQ(grid.GetCellError(2, good->TheRow()), 0);
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages[0].text.contains(u"\u201EIst\u201C"_s));
    EXPECT_TRUE(Responder().messages[0].text.contains(u"Verbindung verloren"_s));
    EXPECT_EQ(Responder().messages[0].text.count(u"Verbindung verloren"_s), 1);
}

// ---- ApplyEvaluation and ValidateBalanceSheet
// ----------------------------------------------------

TEST_F(BalanceCalcTest, ApplyEvaluationWritesTheResultByItsKind)
{
    addRow(ptCalc);
    TEvaluate E;
    E.SetFormatDouble(u"%.2n"_s);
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
        {u"\"Text\""_s, 0, false, u"Text"_s},
        {u"(1 + "_s, -1, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        E.SetExpression(c.expression);
        grid.ApplyEvaluation(1, 1, E);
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

TEST_F(BalanceCalcTest, ValidateWarnsAboutSignChangeWithProfitRowsUntilIgnored)
{
    TRowObject *account = addRow(ptAccount);
    account->SetChangeSign(true);
    addRow(ptLoss);
    Responder().answers = {mrOk, mrIgnore};
    EXPECT_FALSE(grid.ValidateBalanceSheet(true));
    EXPECT_FALSE(grid.ValidateBalanceSheet(true));
    EXPECT_FALSE(grid.ValidateBalanceSheet(true)); // ignored: silent
    ASSERT_EQ(Responder().messages.size(), 2);
    EXPECT_EQ(Responder().messages[0].type, mtWarning);
    EXPECT_EQ(Responder().messages[0].buttons, mbOK | mbIgnore);

    EXPECT_FALSE(grid.ValidateBalanceSheet(false)); // clears the flag
    Responder().answers = {mrOk};
    EXPECT_FALSE(grid.ValidateBalanceSheet(true));
    EXPECT_EQ(Responder().messages.size(), 3);

    account->SetNotSummed(true);
    EXPECT_TRUE(grid.ValidateBalanceSheet(true));
    EXPECT_EQ(Responder().messages.size(), 3);
}
