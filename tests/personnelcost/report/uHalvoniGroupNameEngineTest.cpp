// A group's name on the suite's database (SQLite with the short payroll files, MariaDB with
// the long tables): one look-up for the whole group, so that its head line, its foot line and
// the lines that repeat it read the same on screen, in print, in the separated text and in
// the workbook, and the same on both engines.

#include "FilterCells.h"
#include "HalvoniRunTestHost.h"
#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "masterdata/SuiteEngine.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "personnelcost/report/uHalvoniExport.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniPrint.h"
#include "personnelcost/report/uHalvoniReportRun.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Workbook.h"
#include "tests/personnelcost/PayrollTestUser.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace {

class GroupNameEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        mp::FreeMasterDataLists();
        TestSupport::Responder().Reset();
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        // a name of cost centre 100 for every company, stored after the companies' own: each
        // engine reads the rows back in an order of its own
        SuiteDb::TTable names = builder.Table(u"PWBEZ"_s);
        names.Rows = {{{u"FIRMENNUMMER"_s, 0},
                       {u"BEZEICH_SATZART"_s, u"4"_s},
                       {u"BEZEICHNUNGS_NR"_s, 100},
                       {u"KST_KTR_BEZEICHNG"_s, u"Produktion"_s}}};
        builder.InsertRows(db, engine.Kind, names);

        SetMasterDataDatabase(QString(), 3, &db);
        SignInPayrollClerk({1, 2});
        mp::TFirmenList *companies = nullptr;
        LoadFirmenList(companies);
        mp::TKostenstellenList *costCentres = nullptr;
        LoadKostenstellenList(costCentres);
        ASSERT_NE(companies, nullptr);
        ASSERT_NE(costCentres, nullptr);
    }
    void TearDown() override
    {
        grid.FilterDefinition = nullptr;
        grid.ValueSource = nullptr;
        list.Clear();
        mp::FreeMasterDataLists();
        SetMasterDataDatabase(QString(), 0, nullptr);
        SetCurrentUser(nullptr);
        ResetMorvekBasisInfos();
        SetCurrentMandant(0);
    }

    // Cost centre, company and employee grouped, the first quarter of 2024 in one column,
    // the salaries, hours and piece wages.
    void buildReport()
    {
        AddFilterCell(filter, 1, 1, u"LOHNARTENNUMMER"_s, 6, u"100, 200, 300"_s);
        grid.FilterDefinition = &filter;
        grid.SetPixelsPerInch(96);
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.DeleteAllColumns(THalvoniGridChange(grid, u"Spalten löschen").Write(), false);
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 5);
        const struct
        {
            const char16_t *field;
            int width;
        } groups[] = {{u"KOSTENSTELLE", 220}, {u"FIRMENNUMMER", 160}, {u"PERSONALNUMMER", 90}};
        for (int c = 1; c <= 3; ++c) {
            auto group = std::make_unique<TPersColObjGroup>(&grid, c);
            group->SetDataFieldName(QString::fromUtf16(groups[c - 1].field));
            group->SetSumShowType(mp::sstBoth);
            group->SetCaption(QString::fromUtf16(groups[c - 1].field));
            grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), c,
                              std::move(group));
            grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), c,
                              groups[c - 1].width);
        }
        auto range = std::make_unique<TPersColObjRange>(&grid, 4);
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202403);
        range->SetCaption(u"Q1 2024"_s);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 4, std::move(range));
        grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 4, 120);
        grid.DeleteAllRows(THalvoniGridChange(grid, u"Zeilen löschen").Write(), true);
        grid.ValueSource = &list;
        grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                            u"Gehälter nach Kostenstelle"_s);
    }

    bool run()
    {
        THalvoniQuietRunHost host;
        const bool completed =
            RunHalvoniRequest(grid, TestRunSource(db, engine.Kind, list, log), host).Outcome ==
            THalvoniRunOutcome::Completed;
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(u'\n').toStdString();
        return completed;
    }

    QString printedText()
    {
        const QString file = TestSupport::FreshDir(u"groupnames"_s) + u"/report.pdf"_s;
        {
            QPdfWriter writer(file);
            writer.setResolution(300);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            const THalvoniPrintResult printed =
                PrintHalvoniGrid(grid, HalvoniPrintTarget(painter, writer));
            painter.end();
            EXPECT_EQ(printed.Strips, 1);
        }
        QProcess pdftotext;
        pdftotext.start(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    ThvList list;
    TLogger log;
    TFilterDefList filter;
    THalvoniGrid grid;
};

} // namespace

namespace {

// Every line of each cost centre of the report (grouped as buildReport groups it) reads the
// name the map gives on screen, on paper, in the separated text and in the workbook; none of
// the texts Absent shows on paper.
void expectOneNamePerGroup(THalvoniGrid &grid, const ThvList &list,
                           const std::map<qint64, QString> &names, const QStringList &absent,
                           const std::function<QString()> &printedText)
{
    // with the outline only the cost centre's own lines show its name in its column; without,
    // every line of the cost centre repeats it on screen, on paper and in the workbook
    for (const bool outline : {true, false}) {
        SCOPED_TRACE(outline ? "with outline" : "without outline");
        grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), outline);
        const QString csvFile = TestSupport::FreshDir(u"groupnames-csv"_s) + u"/report.csv"_s;
        HalvoniExportToCsv(grid, csvFile);
        QFile csv(csvFile);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QStringList csvLines = Cp1252::toUnicode(csv.readAll()).split(u"\r\n"_s);
        TWorkbook book;
        TWorksheet &sheet = book.AddSheet(u"Halvonistat"_s);
        FillHalvoniWorksheet(grid, sheet);

        const auto *costCentre = qobject_cast<const TPersColObjGroup *>(grid.GetColObject(1));
        ASSERT_NE(costCentre, nullptr);
        std::map<qint64, int> lines, heads, feet;
        for (int r = 2; r < grid.RowCount(); ++r) {
            const TPersRowObject *row = grid.GetRowObject(r);
            ASSERT_NE(row, nullptr);
            if (row->PwHisIndex() < 0)
                continue;
            const qint64 kst = list.Items(row->PwHisIndex())->Fields.Items(0)->AsInteger();
            ASSERT_EQ(names.count(kst), 1u) << kst;
            const bool own = row->PanelLevel() == 0;
            const std::string name = own || !outline ? names.at(kst).toStdString() : "";
            SCOPED_TRACE("line " + std::to_string(r) + " of cost centre " + std::to_string(kst));
            ++lines[kst];
            if (own) {
                ++(row->PanelType() == ptSum ? heads : feet)[kst];
                EXPECT_EQ(grid.Cells(1, r).trimmed().toStdString(), name) << "the grid's cell";
            }
            EXPECT_EQ(costCentre->GroupText(grid, *row).trimmed().toStdString(), name)
                << "as painted";
            ASSERT_LT(r - 1, csvLines.size());
            // the separated text holds the cells as they are: the name on the own lines
            EXPECT_EQ(csvLines[r - 1].section(u"\";"_s, 0, 0).mid(1).trimmed().toStdString(),
                      own ? names.at(kst).toStdString() : "")
                << "separated text";
            EXPECT_EQ(sheet.Value(r - 1, 0).Text.trimmed().toStdString(), name) << "workbook";
        }
        // both cost centres with a head and a foot line; cost centre 100 with both companies
        EXPECT_EQ(heads, (std::map<qint64, int>{{100, 1}, {200, 1}}));
        EXPECT_EQ(feet, (std::map<qint64, int>{{100, 1}, {200, 1}}));
        EXPECT_EQ(lines[100], 8) << "head, each company's head, employee and foot lines, foot";

        // on paper the same names, and no other
        const QString printed = printedText();
        for (const auto &[kst, name] : names)
            EXPECT_TRUE(printed.contains(name.section(u"  "_s, 1))) << printed.toStdString();
        EXPECT_FALSE(printed.contains(u"ohne Bezeichnung"_s)) << printed.toStdString();
        for (const QString &other : absent)
            EXPECT_FALSE(printed.contains(other)) << printed.toStdString();
    }
}

} // namespace

// Cost centre 100 holds employees of both companies: Brenner names it "Fertigung" itself,
// Hofmann reads the cost accounting's names, which have none for it, and "Produktion" is the
// name for every company. The group is named once, from its first line (Brenner's, whose own
// name comes before the one for every company), and reads so wherever it shows.
TEST_P(GroupNameEngineTest, AGroupReadsOneNameOnItsHeadFootAndLinesInEveryOutput)
{
    buildReport();
    ASSERT_TRUE(run());
    expectOneNamePerGroup(grid, list, {{100, u"100  Fertigung"_s}, {200, u"200  Verwaltung"_s}},
                          {u"Produktion"_s}, [this] { return printedText(); });
}

// The same when only a company that is not the group's first names it: Brenner's lines come
// first and have no name for cost centre 100 (neither its own nor one for every company),
// Hofmann's cost accounting calls it "Vertrieb Süd". The group takes the name of its first
// line that has one, on every line and output.
TEST_P(GroupNameEngineTest, AGroupTakesTheNameOfItsFirstLineThatHasOne)
{
    auto &centres = *mp::MasterDataLists().KostenstellenList;
    for (int i = centres.Count() - 1; i >= 0; --i) {
        if (centres.Items(i)->Nummer == 100 && centres.Items(i)->Art == 0)
            centres.Delete(i);
    }
    const mp::TFirmenListItem *hofmann = mp::MasterDataLists().FirmenList->ItemOf(2, 0, 0, 0);
    ASSERT_NE(hofmann, nullptr);
    auto named = std::make_unique<mp::TKostenstellenListItem>();
    named->FIRMENNUMMER = hofmann->Abw_Firmen_Nr_KR;
    named->Nummer = 100;
    named->Art = 1;
    named->Bezeichnung = u"Vertrieb Süd"_s;
    centres.Add(std::move(named));
    ASSERT_EQ(centres.BezeichnungOf(1, 100), u"ohne Bezeichnung"_s);
    ASSERT_EQ(centres.BezeichnungOf(2, 100), u"Vertrieb Süd"_s);

    buildReport();
    ASSERT_TRUE(run());
    expectOneNamePerGroup(grid, list, {{100, u"100  Vertrieb Süd"_s}, {200, u"200  Verwaltung"_s}},
                          {u"Produktion"_s, u"Fertigung"_s}, [this] { return printedText(); });
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupNameEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });
