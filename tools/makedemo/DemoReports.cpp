#include "makedemo/DemoReports.h"

#include "makedemo/DemoPayroll.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniFilterLists.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniReportFile.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QtCore/QDate>
#include <QtCore/QDir>

using namespace Qt::Literals::StringLiterals;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace DemoClient {

namespace {

// Filter operations by their place in the list of operations.
constexpr int kOpRange = 0;
constexpr int kOpIn = 6;

// The widths let the label columns and every value column share one strip of an A4
// portrait page (190 mm between the margins: 718 pixels at 96 dpi).
struct TDemoColumn
{
    enum Kind { Group, Range, Info } kind;
    QString caption;
    QString field; // group columns
    int from = 0;  // range columns
    int to = 0;
    int width = 0;
    mp::TAndruckArt print = mp::aaWertBez; // group columns
};

struct TDemoReport
{
    const char16_t *fileName;
    QString title;
    QList<TDemoColumn> columns;
    QString filterField;
    int filterOperation = kOpRange;
    QString filterFrom;
    QString filterTo;
};

// The reports cover the payroll's current year and the one before, and its current month.
QList<TDemoReport> demoReports(int PayrollMonth)
{
    static const char16_t *const months[] = {u"Januar",    u"Februar", u"März",     u"April",
                                             u"Mai",       u"Juni",    u"Juli",     u"August",
                                             u"September", u"Oktober", u"November", u"Dezember"};
    const int y = PayrollMonth / 100;
    const int m = PayrollMonth % 100;
    const QString year = QString::number(y);
    const QString previous = QString::number(y - 1);
    return {
        {u"Personalkosten nach Firma und Lohnart.HVD",
         u"Personalkosten %1/%2 nach Firma und Lohnart"_s.arg(previous, year),
         {{TDemoColumn::Group, u"Firma"_s, u"FIRMENNUMMER"_s, 0, 0, 170},
          {TDemoColumn::Group, u"Lohnart"_s, u"LOHNARTENNUMMER"_s, 0, 0, 170},
          {TDemoColumn::Range, u"Ist "_s + previous, QString(), (y - 1) * 100 + 1,
           (y - 1) * 100 + 12, 120},
          {TDemoColumn::Range, u"Ist "_s + year, QString(), y * 100 + 1, y * 100 + 12, 120},
          {TDemoColumn::Range, QString::fromUtf16(months[m - 1]) + u' ' + year, QString(),
           PayrollMonth, PayrollMonth, 120}},
         u"LOHNARTENNUMMER"_s,
         kOpRange,
         u"1"_s,
         u"9999"_s},
        // both companies number their staff from 1: an employee is a company's
        {u"Gehälter nach Kostenstelle.HVD",
         u"Gehälter und Löhne %1 nach Kostenstelle und Mitarbeiter"_s.arg(year),
         {{TDemoColumn::Group, u"Kostenstelle"_s, u"KOSTENSTELLE"_s, 0, 0, 100},
          {TDemoColumn::Group, u"Firma"_s, u"FIRMENNUMMER"_s, 0, 0, 80},
          // the name column beside it names the employee
          {TDemoColumn::Group, u"Mitarbeiter"_s, u"PERSONALNUMMER"_s, 0, 0, 90, mp::aaNurWert},
          {TDemoColumn::Info, u"Name"_s, u"{FAMILIENNAME}, {VORNAME}"_s, 0, 0, 180},
          {TDemoColumn::Range, u"1. Halbjahr "_s + year, QString(), y * 100 + 1, y * 100 + 6, 130},
          {TDemoColumn::Range, u"2. Halbjahr "_s + year, QString(), y * 100 + 7, y * 100 + 12,
           130}},
         u"LOHNARTENNUMMER"_s,
         kOpIn,
         u"100, 200, 300"_s,
         QString()},
    };
}

// The demo's current payroll month by the platform clock, as the payroll's builder takes it.
int payrollMonth()
{
    return DemoPayrollMonth(SuiteDb::TSeed());
}

} // namespace

QString ReportDir(const QString &root)
{
    return QDir(root).absoluteFilePath(u"Berichte"_s);
}

int DemoReportCount()
{
    return int(demoReports(payrollMonth()).size());
}

QString DemoReportFileName(int Index)
{
    return QString::fromUtf16(demoReports(payrollMonth()).at(Index).fileName);
}

void BuildDemoReport(int Index, THalvoniGrid &Grid, TFilterGrid &Filter)
{
    const int month = payrollMonth();
    const TDemoReport report = demoReports(month).at(Index);
    Filter.Clear(TFilterGridChange(Filter, u"Filter").Write());
    Filter.SetColumnField(TFilterGridChange(Filter, u"Filter").Write(), 1, report.filterField);
    Filter.SetCondition(TFilterGridChange(Filter, u"Filter").Write(), 1, 1, report.filterOperation,
                        report.filterFrom, report.filterTo);
    Grid.FilterDefinition = &Filter.WritableFilterDefs();

    Grid.DeleteAll(THalvoniGridChange(Grid, u"Bericht leeren").Write());
    Grid.DeleteAllColumns(THalvoniGridChange(Grid, u"Spalten löschen").Write(), false);
    Grid.SetColCount(THalvoniGridChange(Grid, u"Rastergröße").Write(),
                     int(report.columns.size()) + 1);
    for (int i = 0; i < report.columns.size(); ++i) {
        const TDemoColumn &c = report.columns.at(i);
        const int col = i + 1;
        std::unique_ptr<TPersColObject> object;
        if (c.kind == TDemoColumn::Group) {
            auto group = std::make_unique<TPersColObjGroup>(&Grid, col);
            group->SetDataFieldName(c.field);
            group->SetAndruckArt(c.print);
            // the outer group's sums stand in its head lines too, so that a folded report
            // still shows them (folding hides the foot lines with their group)
            group->SetSumShowType(i == 0 ? mp::sstBoth : mp::sstNone);
            object = std::move(group);
        } else if (c.kind == TDemoColumn::Info) {
            // the employee of the group column before it
            auto info = std::make_unique<TPersColObjPersonInfo>(&Grid, col);
            info->SetColumn(report.columns.at(i - 1).caption);
            info->SetFieldText(c.field);
            object = std::move(info);
        } else {
            auto range = std::make_unique<TPersColObjRange>(&Grid, col);
            range->SetPeriodFrom(c.from);
            range->SetPeriodTo(c.to);
            object = std::move(range);
        }
        object->SetCaption(c.caption);
        TPersColObject *column = object.get();
        Grid.SetColObject(THalvoniGridChange(Grid, u"Spaltenobjekt").Write(), col,
                          std::move(object));
        column->SetColumnName(c.caption);
        Grid.SetColWidths(THalvoniGridChange(Grid, u"Spaltenbreite").Write(), col, c.width);
    }
    Grid.DeleteAllRows(THalvoniGridChange(Grid, u"Zeilen löschen").Write(), true);
    for (int col = 1; col < Grid.ColCount(); ++col)
        Grid.RefreshColumnHeader(THalvoniGridChange(Grid, u"Spaltenkopf").Write(), col);
    // the label columns (groups and names) repeat on every printed strip
    int labels = 0;
    while (labels < report.columns.size() && report.columns.at(labels).kind != TDemoColumn::Range)
        ++labels;
    Grid.SetLeftMarginLines(THalvoniGridChange(Grid, u"Druckoptionen").Write(), labels);
    // the column headings (row 1) repeat on every printed page
    Grid.SetHeaderLines(THalvoniGridChange(Grid, u"Druckoptionen").Write(), 1);
    Grid.SetReportTitle(THalvoniGridChange(Grid, u"Eigenschaften").Write(), report.title);
    // the end of the payroll's current month
    Grid.SetReportDate(THalvoniGridChange(Grid, u"Eigenschaften").Write(),
                       FromQDate(QDate(month / 100, month % 100, 1).addMonths(1).addDays(-1)));
    Grid.SetReportPeriod(THalvoniGridChange(Grid, u"Eigenschaften").Write(), month);
    Grid.SetCurrency(THalvoniGridChange(Grid, u"Eigenschaften").Write(), 0);
}

QStringList WriteDemoReports(const QString &Folder)
{
    if (!QDir().mkpath(Folder))
        throw EInOutError(u"Der Ordner "_s + Folder + u" kann nicht angelegt werden."_s);
    QStringList written;
    for (int i = 0; i < DemoReportCount(); ++i) {
        THalvoniGrid grid;
        TFilterGrid filter;
        THalvoniFilterLists lists(grid);
        grid.FilterLists = &lists;
        BuildDemoReport(i, grid, filter);
        const QString fileName = QDir(Folder).absoluteFilePath(DemoReportFileName(i));
        SaveReportFile(grid, fileName, &lists);
        grid.FilterDefinition = nullptr;
        grid.FilterLists = nullptr;
        written << fileName;
    }
    return written;
}

} // namespace DemoClient
