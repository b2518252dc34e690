#include "makedemo/DemoBalanceReports.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QtCore/QDate>
#include <QtCore/QDir>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace DemoClient {

namespace {

const QStringList FileNames = {u"Bilanz.bpr"_s, u"GuV.bpr"_s, u"Kostenstellen.bpr"_s};

// Fills a grid row by row and column by column.
class TReportBuilder
{
public:
    explicit TReportBuilder(TBalanceGrid &grid) : fGrid(grid)
    {
        fGrid.NewReport();
        fLoading.emplace(fGrid, TBalanceFlag::Loading); // no undo snapshots while it is built
        fGrid.SetColCount(2);
        fGrid.SetRowCount(1);
        fGrid.SetColWidthMM(0, 9);  // the markers
        fGrid.SetRowHeightMM(0, 7); // the headings
        fGrid.SetColWidthMM(1, 70);
    }
    ~TReportBuilder()
    {
        // the caption column and the heading row repeat on every printed strip and page
        fGrid.ChangeSettings([](TBalanceReportSettings &s) {
            s.LeftMarginLines = 1;
            s.HeaderLines = 1;
        });
        fLoading.reset();
        fGrid.UpdateColHeaders();
        // a demo report is as its file will hold it
        const TBalanceChangeScope built(fGrid, u"Demobericht");
        built.KeepChanged();
        fGrid.SetChanged(built.Change(), false);
    }
    TReportBuilder(const TReportBuilder &) = delete;
    TReportBuilder &operator=(const TReportBuilder &) = delete;

    // The caption column a new report starts with.
    void Headline(const QString &caption, double widthMM = 70)
    {
        if (TColObject *column = fGrid.GetColObject(1))
            column->SetCaption(caption);
        fGrid.SetColWidthMM(1, widthMM);
    }

    template <typename T> T *Column(const QString &caption, double widthMM = 42)
    {
        const int c = fGrid.ColCount();
        fGrid.SetColCount(c + 1);
        auto column = std::make_unique<T>(&fGrid, c);
        T *raw = column.get();
        fGrid.SetColObject(c, std::move(column));
        raw->SetCaption(caption);
        fGrid.SetColWidthMM(c, widthMM);
        return raw;
    }

    TRowObject *Row(TRowType type, const QString &caption, int level = 0,
                    const QString &accounts = QString())
    {
        const int r = fGrid.RowCount();
        fGrid.SetRowCount(r + 1);
        auto row = std::make_unique<TRowObject>(&fGrid);
        TRowObject *raw = row.get();
        fGrid.SetRowObject(r, std::move(row));
        raw->SetPanelType(type);
        raw->SetCaption(caption);
        raw->SetPanelLevel(level);
        if (!accounts.isEmpty())
            raw->SetAccounts(accounts);
        QFont font = raw->Font();
        // the look of these reports (allowed to the one-way check by name)
        font.setBold(type == ptSum || type == ptLeft || type == ptColHeader || type == ptCalc);
        raw->SetFont(font);
        fGrid.SetRowHeightMM(r, 6);
        fGrid.SetCells(1, r, caption);
        return raw;
    }

private:
    TBalanceGrid &fGrid;
    std::optional<TBalanceFlagScope> fLoading;
};

// The width of a column whose heading shows the caption followed by its period and company
// ("  [26/1 - 26/12; Firma 1]").
constexpr double kPeriodColumnMM = 66;

// A balance column over the months of a year.
TColObjRange *yearColumn(TReportBuilder &b, const QString &caption, int year)
{
    auto *column = b.Column<TColObjRange>(caption, kPeriodColumnMM);
    column->SetPeriodFrom(year * 100 + 1);
    column->SetPeriodTo(year * 100 + 12);
    column->SetCompanyFrom(1);
    column->SetCompanyTo(1);
    return column;
}

void balanceSheet(TBalanceGrid &grid, int year)
{
    TReportBuilder b(grid);
    // named once the builder started the new report
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ReportName = u"Bilanz"_s; });
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.ReportDescription = u"Bilanz mit Vorjahresvergleich"_s;
    });
    b.Headline(u"Bezeichnung"_s);
    // the balance-sheet accounts show their balance: the carry-forward and the movements
    yearColumn(b, u"Jahr %1"_s.arg(year), year)->SetUseVortrag(true);
    yearColumn(b, u"Vorjahr %1"_s.arg(year - 1), year - 1)->SetUseVortrag(true);
    // every balance-sheet account of Brenner's chart stands in a row: so the profit/loss row,
    // the balance of all rows, is the income statement's result
    b.Row(ptColHeader, QString());
    b.Row(ptLeft, u"Aktiva"_s);
    b.Row(ptAccount, u"Grundstücke und Bauten"_s, 1, u"[1] 100 - 799"_s);
    b.Row(ptAccount, u"Kasse"_s, 1, u"[1] 1000 - 1099"_s);
    b.Row(ptAccount, u"Bank"_s, 1, u"[1] 1200 - 1299"_s);
    b.Row(ptSum, u"Summe Aktiva"_s);
    b.Row(ptSpace, QString());
    b.Row(ptLeft, u"Passiva"_s);
    b.Row(ptCapital, u"Eigenkapital"_s, 1, u"[1] 800 - 899"_s);
    b.Row(ptLoss, u"Jahresüberschuss/-fehlbetrag"_s, 1);
    b.Row(ptCapitalLoss, u"Nicht durch Eigenkapital gedeckter Fehlbetrag"_s, 1);
    b.Row(ptAccount, u"Lieferantenverbindlichkeiten"_s, 1, u"[1] 1600 - 1699"_s);
    b.Row(ptSum, u"Summe Passiva"_s);
}

void profitAndLoss(TBalanceGrid &grid, int year)
{
    TReportBuilder b(grid);
    // named once the builder started the new report
    grid.ChangeSettings(
        [&](TBalanceReportSettings &s) { s.ReportName = u"Gewinn- und Verlustrechnung"_s; });
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.ReportDescription = u"GuV mit Abweichung und Anteil am Umsatz"_s;
    });
    // the rows' captions are short: room for the period headings
    b.Headline(u"Bezeichnung"_s, 50);
    auto *current = yearColumn(b, u"Ist %1"_s.arg(year), year);
    current->SetColumnName(u"IST"_s);
    auto *previous = yearColumn(b, u"Ist %1"_s.arg(year - 1), year - 1);
    previous->SetColumnName(u"VORJAHR"_s);
    auto *difference = b.Column<TColObjCalc>(u"Abweichung"_s, 32);
    difference->SetColumn1(current->Caption());
    difference->SetColumn2(previous->Caption());
    difference->SetOP(0);
    auto *percent = b.Column<TColObjPercent>(u"% vom Umsatz"_s, 28);
    percent->SetColumn(u"IST"_s);
    percent->SetShowBar(true);

    b.Row(ptColHeader, QString());
    TRowObject *revenue = b.Row(ptAccount, u"Umsatzerlöse"_s, 1, u"[1] 8000 - 8999"_s);
    revenue->SetPanelName(u"UMSATZ"_s);
    revenue->SetChangeSign(true);
    b.Row(ptAccount, u"Materialaufwand"_s, 1, u"[1] 3000 - 3999"_s)->SetPanelName(u"MATERIAL"_s);
    TRowObject *gross = b.Row(ptCalc, u"Rohertrag"_s, 0, u"{UMSATZ}-{MATERIAL}"_s);
    gross->SetPanelName(u"ROHERTRAG"_s);
    b.Row(ptAccount, u"Sonstiger Aufwand"_s, 1, u"[1] 4000 - 4999"_s)->SetPanelName(u"AUFWAND"_s);
    b.Row(ptCalc, u"Ergebnis"_s, 0, u"{ROHERTRAG}-{AUFWAND}"_s)->SetPanelName(u"ERGEBNIS"_s);
    // every percentage relates to the revenue
    const int reference = revenue->GetObjectID();
    for (int r = 2; r < grid.RowCount(); ++r)
        grid.SetBarGroup(percent->TheCol(), r, reference);
}

void costCentres(TBalanceGrid &grid, int year)
{
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ReportType = repKSTvsWZ; });
    TReportBuilder b(grid);
    // named once the builder started the new report
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.ReportName = u"Kostenstellen"_s; });
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.ReportDescription = u"Kostenstellen nach Wertzeilen"_s;
    });
    b.Headline(u"Kostenstelle"_s);
    const struct
    {
        QString caption;
        int valueLine;
    } lines[] = {{u"Material"_s, 100}, {u"Löhne"_s, 110}};
    for (const auto &line : lines) {
        // the column's own range: the value line of company 1
        auto *column = b.Column<TColObjWZ>(line.caption, kPeriodColumnMM);
        column->SetAccounts(u"[1] %1"_s.arg(line.valueLine));
        column->SetPeriodFrom(year * 100 + 1);
        column->SetPeriodTo(year * 100 + 12);
        column->SetCompanyFrom(1);
        column->SetCompanyTo(1);
    }
    b.Row(ptColHeader, QString());
    // cost centres are numbered with their record kind (1) in front
    // every cost centre with value lines has its row
    b.Row(ptKST, u"1000 Verwaltung"_s, 1, u"[1] 100001000"_s);
    b.Row(ptKST, u"1100 Buchhaltung"_s, 1, u"[1] 100001100"_s);
    b.Row(ptKST, u"1200 Personal"_s, 1, u"[1] 100001200"_s);
    b.Row(ptKST, u"1300 Altbau"_s, 1, u"[1] 100001300"_s);
    b.Row(ptKST, u"2000 Fertigung"_s, 1, u"[1] 100002000"_s);
    b.Row(ptSum, u"Summe Kostenstellen"_s);
}

} // namespace

int DemoBalanceReportCount()
{
    return int(FileNames.size());
}

QString DemoBalanceReportFileName(int Index)
{
    return FileNames.value(Index);
}

void BuildDemoBalanceReport(int Index, TBalanceGrid &Grid, int Year)
{
    switch (Index) {
    case 0:
        balanceSheet(Grid, Year);
        break;
    case 1:
        profitAndLoss(Grid, Year);
        break;
    default:
        costCentres(Grid, Year);
        break;
    }
}

QStringList WriteDemoBalanceReports(const QString &Folder)
{
    if (!QDir().mkpath(Folder))
        throw Exception(u"Der Ordner \"%1\" kann nicht angelegt werden."_s.arg(Folder));
    QStringList written;
    // the year the demo's balances are booked for: the platform clock's, as the seed's
    const int year = ToQDate(Date()).year();
    for (int i = 0; i < DemoBalanceReportCount(); ++i) {
        TBalanceGrid grid;
        BuildDemoBalanceReport(i, grid, year);
        const QString file = QDir(Folder).absoluteFilePath(DemoBalanceReportFileName(i));
        grid.SaveToFile(file);
        written << file;
    }
    return written;
}

} // namespace DemoClient
