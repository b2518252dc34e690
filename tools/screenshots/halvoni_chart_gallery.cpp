// Renders the personnel-cost chart window offscreen to PNG files: a chart by groups (bars
// and pie) below a company's sum line and a chart by periods of one cost centre, over a
// report shaped like the demo client's.
//
//   halvoni_chart_gallery <folder>
#include "GalleryRun.h"

#include "foundation/uRegistry.h"
#include "personnelcost/forms/ufHalvoniShowChart.h"
#include "personnelcost/report/uHalvoniNumbers.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// Indexes buildReport finds out while it fills the grid, kept so that main can point the chart
// windows at a cell without searching again. Column and row numbers share the type int, and -1
// stands for not found yet. They hold only as long as no column or row is inserted before them.
struct TDemoReport
{
    THalvoniGrid grid;
    int company = -1;
    int costCentre = -1;
    int total = -1;
    // Grid column numbers of the twelve months, in the order the columns stand from left to right;
    // the position in this list is the month counted from 0.
    QList<int> months;
    int companySum = -1;
    int productionSum = -1;
};

struct TCostCentre
{
    QString name;
    QList<QPair<QString, double>> wages; // wage type, monthly amount
};

// Fills the grid in a fixed order: columns first, then captions, then rows from top to bottom. The
// rows need the final column numbers, and each sum row needs its value rows to exist before it can
// be added up.
void buildReport(TDemoReport &r)
{
    THalvoniGrid &g = r.grid;
    g.DeleteAll(THalvoniGridChange(g, u"Bericht leeren").Write());
    g.AddColumn(THalvoniGridChange(g, u"Spalte anfügen").Write(), u"TPersColObjGroup"_s);
    // Just one group column is added above, yet two group levels are looked up, so this relies on
    // the emptied grid still having a group column and a range column of its own.
    r.company = g.GroupColumnOfLevel(0);
    r.costCentre = g.GroupColumnOfLevel(1);
    r.total = g.LastColumnOfClass(u"TPersColObjRange"_s);
    g.GetColObject(r.company)->SetCaption(u"Firma"_s);
    g.GetColObject(r.costCentre)->SetCaption(u"Kostenstelle"_s);
    g.GetColObject(r.total)->SetCaption(u"Ist 2026"_s);
    // The objects are remembered rather than their column numbers, because a number taken now
    // could be out of date after the next column is added.
    QList<TPersColObject *> monthObjects;
    static const char *const names[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    for (int i = 0; i < 12; ++i)
        monthObjects << g.GetColObject(
            g.AddColumn(THalvoniGridChange(g, u"Spalte anfügen").Write(), u"TPersColObjRange"_s));
    // Runs once all columns exist. The caption index is the count of months found so far, so
    // January goes to the leftmost month column whatever order the columns were created in. The
    // total column is found again by its caption, as the new columns may have moved it.
    for (int c = 1; c < g.ColCount(); ++c) {
        TPersColObject *col = g.GetColObject(c);
        if (monthObjects.contains(col)) {
            col->SetCaption(QString::fromLatin1(names[r.months.size()]) + u" 2026"_s);
            r.months << c;
        }
        if (col->Caption() == u"Ist 2026"_s)
            r.total = c;
    }
    g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 2);

    const QList<TCostCentre> centres = {
        {u"100 Verwaltung"_s, {{u"1000 Gehalt"_s, 18400}, {u"2000 SV-AG-Anteil"_s, 3710}}},
        {u"200 Produktion"_s,
         {{u"1100 Lohn"_s, 41250}, {u"1300 Überstunden"_s, 2830}, {u"2000 SV-AG-Anteil"_s, 8890}}},
        {u"300 Vertrieb"_s, {{u"1000 Gehalt"_s, 22600}, {u"1500 Provision"_s, 4300}}},
        {u"400 Lager"_s, {{u"1100 Lohn"_s, 9800}}},
        {u"910 Aushilfen"_s, {{u"1700 Minijob"_s, 520}}},
    };
    // Appends a row and returns its number, which is read back as the last row. Level 0 writes its
    // text into the company column; levels 1 and 2 both write into the cost centre column, so wage
    // types stand below their cost centre's name.
    auto add = [&](TRowType type, int level, const QString &text) {
        g.AddRow(THalvoniGridChange(g, u"Zeile anfügen").Write(), u"R"_s, text, false, type,
                 pcaRight, level);
        const int row = g.RowCount() - 1;
        g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(),
                   level == 0 ? r.company : r.costCentre, row, text);
        return row;
    };
    auto setValues = [&](int row, double monthly, int centreIndex) {
        double year = 0;
        // The remainder less 2 lies between -2 and 2, so the swing stays within 0.92 and 1.08 of
        // the monthly amount. For 18400 in the first cost centre, January gives 18400 * 0.92 =
        // 16928, and June gives 16928 * 1.45 = 24545.6.
        for (int m = 0; m < r.months.size(); ++m) {
            // seasonal swing, and holiday pay in June and November
            double v = monthly * (1.0 + 0.04 * ((m * 7 + centreIndex * 3) % 5 - 2));
            if (m == 5 || m == 10)
                v *= 1.45;
            g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), r.months[m], row,
                       FormatReportNumber(v));
            year += v;
        }
        g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), r.total, row,
                   FormatReportNumber(year));
    };
    // Adds up the rows from..to, both included, for each month and the total. Only value rows
    // count: the company's range also contains the cost centres' sum rows, which would otherwise
    // be added a second time.
    auto sumInto = [&](int sumRow, int from, int to) {
        QList<int> cols = r.months;
        cols << r.total;
        for (int c : cols) {
            double s = 0;
            for (int row = from; row <= to; ++row) {
                if (g.GetRowObject(row)->PanelType() == ptValue)
                    s += g.GetCellValue(c, row);
            }
            g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), c, sumRow,
                       FormatReportNumber(s));
        }
    };

    // The company's line is added first so that it stands on top, but gets its numbers last, when
    // the rows of all cost centres are there.
    r.companySum = add(ptSum, 0, u"1 Muster Metallbau GmbH"_s);
    for (int i = 0; i < centres.size(); ++i) {
        const int head = add(ptSum, 1, centres[i].name);
        for (const auto &[wage, amount] : centres[i].wages)
            setValues(add(ptValue, 2, wage), amount, i);
        // At this moment the last row of the grid is the last wage type of this cost centre, so
        // the range ends there without any counting.
        sumInto(head, head + 1, g.RowCount() - 1);
        if (centres[i].name.startsWith(u"200"_s))
            r.productionSum = head;
    }
    sumInto(r.companySum, r.companySum + 1, g.RowCount() - 1);
}

// The pending events are handled between showing and grabbing, so that layout and first painting
// are done before the picture is taken.
bool save(QWidget *window, const QString &file)
{
    window->show();
    QApplication::processEvents();
    return SavePicture(withFrame(window, window->grab().toImage()), file);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is constructed, which picks the platform plugin. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application and the report, so the folder is removed after both are
    // gone.
    QTemporaryDir scratch;
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Halvoni"_s);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: halvoni_chart_gallery <folder>\n");
        return 2;
    }
    const QString folder = args.first();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    TRegistrySetup setup;
    setup.ProgramName = u"Halvoni"_s;
    setup.ProgramDir = scratch.path() + u"/prog"_s;
    setup.ConfigDir = scratch.path() + u"/config"_s;
    setup.AppDataDir = scratch.path() + u"/appdata"_s;
    setup.UserName = u"anna"_s;
    QDir().mkpath(setup.ProgramDir);
    InitRegistry(setup);

    TDemoReport report;
    buildReport(report);
    bool ok = true;
    {
        // The current cell is set before the window is built over the grid: the company's sum line
        // in the total column.
        report.grid.SetRow(report.companySum);
        report.grid.SetCol(report.total);
        TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, report.grid);
        form.ShowGroupChart();
        // Saving stands left of the && so that a failed picture does not keep the later ones from
        // being written; the exit code still reports it.
        ok = save(&form, folder + u"/halvoni_chart_groups.png"_s) && ok;
        form.ShowPie();
        form.Set3D(true);
        ok = save(&form, folder + u"/halvoni_chart_groups_pie.png"_s) && ok;
        form.Set3D(false);
        form.ShowBars();
    }
    {
        // The periods chart starts from the sum line of cost centre 200, whose row buildReport
        // remembered by the prefix of its name.
        report.grid.SetRow(report.productionSum);
        report.grid.SetCol(report.costCentre);
        TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmPeriods, report.grid);
        form.ShowPeriodChart(report.costCentre, report.productionSum);
        ok = save(&form, folder + u"/halvoni_chart_periods.png"_s) && ok;
    }
    ResetRegistry();
    return ok ? 0 : 1;
}
