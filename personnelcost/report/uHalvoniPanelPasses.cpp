// The calculation of a report's cells. The passes run in a fixed order because later
// columns read the texts earlier passes wrote: sums read value texts, formulas read
// calculation and range texts, percentages whatever their reference column shows. Every
// number is written as a German text and read back through GetCellValue.
#include "personnelcost/report/uHalvoniPanel.h"

#include "expression/Evaluate.h"
#include "personnelcost/report/uHalvoniNumbers.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniValueSource.h"
#include "platform/SysUtils.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// Reports the passes to the progress display, when there is one.
class TPassesProgress
{
public:
    explicit TPassesProgress(Platform::IProgressSink *progress) : m_progress(progress)
    {
        if (m_progress)
            m_progress->Start(12, u"Berechnung läuft..."_s);
    }
    ~TPassesProgress()
    {
        if (m_progress)
            m_progress->Finish();
    }
    TPassesProgress(const TPassesProgress &) = delete;
    TPassesProgress &operator=(const TPassesProgress &) = delete;
    void Pass(const QString &text, int position)
    {
        if (m_progress)
            m_progress->SetPosition(position, text);
    }

private:
    Platform::IProgressSink *m_progress;
};

// The sum lines of a grid: whether a sum is shown, the lines of its block, its value.
class TPassesSums
{
public:
    explicit TPassesSums(const THalvoniGrid &grid) : m_grid(grid) {}

    // A head sum shows when its group column shows headers, a foot sum when it shows
    // footers; a sum without a group column never shows.
    bool Shown(const TPersRowObject &row) const
    {
        const int g = m_grid.GroupColumnOfLevel(row.PanelLevel());
        const auto *group =
            g >= 0 ? qobject_cast<const TPersColObjGroup *>(m_grid.GetColObject(g)) : nullptr;
        if (!group)
            return false;
        const auto show = group->SumShowType();
        if (row.PanelType() == ptSum)
            return show == MorvekPersonalstamm32TypeDef::sstBoth ||
                   show == MorvekPersonalstamm32TypeDef::sstHeader;
        return show == MorvekPersonalstamm32TypeDef::sstBoth ||
               show == MorvekPersonalstamm32TypeDef::sstFooter;
    }

    // The lines below a head sum (above a foot sum) down to the first line of a lower
    // level than the block's; column headers and page breaks never end a block.
    template <typename F> void ForBlock(int r, F visit) const
    {
        const TPersRowObject *row = m_grid.GetRowObject(r);
        const int level = row->SumSameLevel() ? row->PanelLevel() : row->PanelLevel() + 1;
        const bool head = row->PanelType() == ptSum;
        for (int i = head ? r + 1 : r - 1; head ? i < m_grid.RowCount() : i >= 1;
             i += head ? 1 : -1) {
            const TPersRowObject *line = m_grid.GetRowObject(i);
            if (!line)
                continue;
            const TRowType type = line->PanelType();
            if (!IsPageBreakLineType(type) && line->PanelLevel() < level)
                break;
            visit(i, *line);
        }
    }

    double BlockValue(int c, int r) const
    {
        const bool plan = qobject_cast<const TPersColObjPlan *>(m_grid.GetColObject(c)) != nullptr;
        double sum = 0;
        ForBlock(r, [&](int i, const TPersRowObject &line) {
            if (line.NotSummed())
                return;
            // a plan column's head sums hold the plan of their group (not of its lines)
            const TRowType type = line.PanelType();
            if (plan ? IsValueOrHeadSumLineType(type) : type == ptValue)
                sum += m_grid.GetCellValue(c, i);
        });
        return sum;
    }

    // The distinct employees of the block's value lines in range column c.
    QString PersonCount(const TPersColObjRange &column, int r, bool shown) const
    {
        if (!shown)
            return u" "_s;
        QSet<QString> persons;
        if (m_grid.ValueSource)
            ForBlock(r, [&](int, const TPersRowObject &line) {
                if (line.PanelType() != ptValue || line.NotSummed())
                    return;
                const QStringList list = m_grid.ValueSource->GetPersonCountStrList(
                    line.PwHisIndex(), column.PeriodFromCalc(), column.PeriodToCalc());
                for (const QString &person : list)
                    persons.insert(person);
            });
        const bool head = m_grid.GetRowObject(r)->PanelType() == ptSum;
        if (head && !column.ShowZeroValues() && persons.isEmpty())
            return u"  "_s;
        return FormatFloat(u"#,##0"_s, double(persons.size()), ReportFormatSettings());
    }

private:
    const THalvoniGrid &m_grid;
};

} // namespace

void THalvoniGrid::UpdateGridData(const THalvoniGridWrite &Write, bool OnlyChanged)
{
    // the display's calls hand control away while an evaluation runs
    const std::unique_ptr<Platform::IProgressSink> runDisplay =
        Evaluating() && UpdateProgress ? HalvoniRunProgress(*this, UpdateProgress) : nullptr;
    TPassesProgress progress(runDisplay ? runDisplay.get() : UpdateProgress);
    const TPassesSums sums(*this);
    const bool hasEntries = ValueSource && ValueSource->HasEntries();
    auto isGroup = [](const TPersColObject *col) {
        return qobject_cast<const TPersColObjGroup *>(col) != nullptr;
    };
    // Every line with its object, in order; the passes skip lines without one.
    auto forLines = [this](auto visit) {
        for (int r = 1; r < RowCount(); ++r)
            if (TPersRowObject *row = GetRowObject(r))
                visit(r, *row);
    };

    progress.Pass(u"Berechne Wertezeilen..."_s, 1);
    forLines([&](int r, TPersRowObject &row) {
        for (int c = 1; c < ColCount(); ++c) {
            TPersColObject *col = GetColObject(c);
            if (!col || isGroup(col))
                continue;
            if (row.PanelType() != ptValue)
                SetCells(Write, c, r, QString());
            else if (!OnlyChanged || !row.Executed() || !col->Executed())
                SetCells(Write, c, r, hasEntries ? col->GetCellText(&row) : FormatReportNumber(0));
        }
        if (row.PanelType() == ptValue)
            row.SetExecuted(true);
    });
    for (int c = 1; c < ColCount(); ++c)
        if (TPersColObject *col = GetColObject(c))
            col->SetExecuted(true);

    progress.Pass(u"Berechne Summenzeilen (Planspalten)..."_s, 2);
    for (int c = 1; c < ColCount(); ++c) {
        auto *plan = qobject_cast<TPersColObjPlan *>(GetColObject(c));
        if (!plan || !plan->SumsValid())
            continue;
        forLines([&](int r, TPersRowObject &row) {
            if (!IsSumLineType(row.PanelType()))
                return;
            const double v = ReportCellValue(plan->GetCellText(&row));
            SetCells(Write, c, r, sums.Shown(row) ? FormatReportNumber(v) : u" "_s);
        });
    }

    // head sums over the lines below, foot sums over the lines above
    const struct
    {
        const char16_t *text;
        TRowType type;
    } sumPasses[] = {{u"Berechne Summenzeilen 1/2...", ptSum},
                     {u"Berechne Summenzeilen 2/2...", ptSumPrevious}};
    int position = 3;
    for (const auto &pass : sumPasses) {
        progress.Pass(QString::fromUtf16(pass.text), position++);
        for (int c = 1; c < ColCount(); ++c) {
            TPersColObject *col = GetColObject(c);
            if (!col || !col->SumsValid())
                continue;
            auto *range = qobject_cast<TPersColObjRange *>(col);
            auto *plan = qobject_cast<TPersColObjPlan *>(col);
            forLines([&](int r, TPersRowObject &row) {
                if (row.PanelType() != pass.type)
                    return;
                const bool shown = sums.Shown(row);
                if (range && range->WerteArt() == waPersonalNrCount) {
                    SetCells(Write, c, r, sums.PersonCount(*range, r, shown));
                    return;
                }
                // a plan sum keeps its own value; only a zero is replaced by the block's
                double v = plan ? ReportCellValue(plan->GetCellText(&row)) : 0;
                if (v == 0)
                    v = sums.BlockValue(c, r);
                SetCells(Write, c, r, shown ? FormatReportNumber(v) : u" "_s);
            });
        }
    }

    progress.Pass(u"Berechne Rechenspalten..."_s, 5);
    for (int c = 1; c < ColCount(); ++c) {
        auto *calc = qobject_cast<TPersColObjCalc *>(GetColObject(c));
        if (!calc)
            continue;
        forLines([&](int r, TPersRowObject &row) {
            if (row.PanelType() == ptValue || IsSumLineType(row.PanelType()))
                SetCells(Write, c, r, calc->GetCellText(&row));
        });
    }

    progress.Pass(u"Berechne Formelspalten..."_s, 6);
    {
        // The named columns give the variables; each formula column has an evaluator of
        // its own over them, compiled once for the pass: only the values change by line.
        std::vector<int> named;
        for (int c = 1; c < ColCount(); ++c)
            if (const TPersColObject *col = GetColObject(c); col && HasColumnName(*col))
                named.push_back(c);
        struct TFormulaEval
        {
            int column;
            TPersColObjFormula *formula;
            std::unique_ptr<TEvaluate> eval;
            std::vector<TVariable *> variables; // by position in named
        };
        std::vector<TFormulaEval> formulas;
        for (int c = 1; c < ColCount(); ++c) {
            auto *formula = qobject_cast<TPersColObjFormula *>(GetColObject(c));
            if (!formula)
                continue;
            TFormulaEval f{c, formula, std::make_unique<TEvaluate>(), {}};
            f.eval->SetFormatDouble(u"%.2n"_s);
            for (int n : named)
                f.variables.push_back(f.eval->VariablenList().AddVariable(
                    u'{' + GetColObject(n)->ColumnName() + u'}', erDouble, 0.0));
            f.eval->SetExpression(formula->Expression());
            formulas.push_back(std::move(f));
        }
        const auto setVariable = [&formulas](size_t position, double value) {
            for (TFormulaEval &f : formulas)
                f.variables[position]->SetAsFloat(value);
        };
        for (int r = 2; r < RowCount() && !formulas.empty(); ++r) {
            TPersRowObject *row = GetRowObject(r);
            if (!row)
                continue;
            // calculation, range and information columns give their values; others are 0
            for (size_t i = 0; i < named.size(); ++i) {
                TPersColObject *col = GetColObject(named[i]);
                const int type = col->ColumnType();
                double value = 0;
                if (type == ctCalc || type == ctRange || type == ctPersonInfo) {
                    try {
                        value = IsSumLineType(row->PanelType())
                                    ? GetCellValue(named[i], r)
                                    : ReportCellValue(col->GetCellText(row));
                    } catch (const std::exception &) {
                        // a value that cannot be read stays 0
                    }
                }
                setVariable(i, value);
            }
            for (TFormulaEval &f : formulas) {
                TEvaluate &eval = *f.eval;
                const TExpressionResults kind = eval.ResultType();
                const QString result = eval.ResultString();
                SetCells(Write, f.column, r,
                         kind == erDouble && result.compare(u"NAN"_s, Qt::CaseInsensitive) == 0
                             ? u"0,00"_s
                             : result);
                // a formula that does not compile or fails in its run is not executed
                if (kind == erNone || kind == erError || kind == erOverflow || eval.Error() != 0)
                    f.formula->SetExecuted(false);
                // formulas further right see the value as this column shows it
                const auto position = std::find(named.begin(), named.end(), f.column);
                if (position != named.end() && kind == erDouble)
                    setVariable(size_t(position - named.begin()), GetCellValue(f.column, r));
            }
        }
    }

    const struct
    {
        const char16_t *text;
        TRowType type;
    } formulaSumPasses[] = {{u"Berechne Summen 1/2 (Formelspalten)...", ptSum},
                            {u"Berechne Summen 2/2 (Formelspalten)...", ptSumPrevious}};
    position = 7;
    for (const auto &pass : formulaSumPasses) {
        progress.Pass(QString::fromUtf16(pass.text), position++);
        for (int c = 1; c < ColCount(); ++c) {
            auto *formula = qobject_cast<TPersColObjFormula *>(GetColObject(c));
            if (!formula || !formula->MakeSums())
                continue;
            forLines([&](int r, TPersRowObject &row) {
                if (row.PanelType() == pass.type)
                    SetCells(Write, c, r,
                             sums.Shown(row) ? FormatReportNumber(sums.BlockValue(c, r)) : u" "_s);
            });
        }
    }

    progress.Pass(u"Berechne Infospalten..."_s, 9);
    UpdateInfoColumns(Write);

    progress.Pass(u"Berechne Prozentangabenspalten..."_s, 10);
    for (int c = 1; c < ColCount(); ++c) {
        auto *percent = qobject_cast<TPersColObjPercent *>(GetColObject(c));
        if (!percent)
            continue;
        forLines([&](int r, TPersRowObject &row) {
            if (row.PanelType() == ptValue || IsSumLineType(row.PanelType()))
                SetCells(Write, c, r, percent->GetCellText(&row));
        });
    }

    progress.Pass(u"Stelle autom. Zeilenhöhen ein..."_s, 11);
    for (int r = 2; r < RowCount(); ++r)
        if (const TPersRowObject *row = GetRowObject(r))
            SetRowHeights(Write, r, row->GetAutoHeight(*this));

    SetChanged(true);
    invalidate();
}

void THalvoniGrid::UpdateInfoColumns(const THalvoniGridWrite &Write)
{
    for (int c = 1; c < ColCount(); ++c) {
        auto *info = qobject_cast<TPersColObjPersonInfo *>(GetColObject(c));
        if (!info)
            continue;
        for (int r = 1; r < RowCount(); ++r) {
            TPersRowObject *row = GetRowObject(r);
            if (row && IsValueOrHeadSumLineType(row->PanelType()))
                SetCells(Write, c, r, info->GetCellText(row));
        }
    }
}
