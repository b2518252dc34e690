// The chart window over a report worksheet, driven by its controls' names offscreen: the
// series it draws, the pie switch, moving between lines, the title editor, printing to a
// PDF, copying, the spreadsheet export and the view settings it keeps.
#include "personnelcost/forms/ufHalvoniShowChart.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/uRegistry.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/forms/uChartToExcel.h"
#include "personnelcost/forms/ufEditChartTitle.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "ui/PdfText.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
using TestSupport::child;
using TestSupport::click;

namespace {

// Two companies with cost centres below them (the second with mixed signs), in a report
// with company and cost-centre group columns and an amount column.
class ShowChartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The chart window keeps its view settings. A folder of its own gives each test an empty
        // store, so that no pie or 3D choice of another test carries over.
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"showchart"_s), u"Halvoni"_s);
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        // Adds a group column so that there are two levels, companies at level 0 and cost centres
        // at level 1. Their indexes are looked up afterwards, since adding a column can move the
        // others.
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjGroup"_s);
        company = grid.GroupColumnOfLevel(0);
        costCentre = grid.GroupColumnOfLevel(1);
        amount = grid.LastColumnOfClass(u"TPersColObjRange"_s);
        grid.GetColObject(company)->SetCaption(u"Firma"_s);
        grid.GetColObject(costCentre)->SetCaption(u"Kostenstelle"_s);
        grid.GetColObject(amount)->SetCaption(u"Ist 2026"_s);
        grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 2);
        // The amounts are texts and nothing here adds them up, so the sum lines are typed to
        // match: 30 + 5 = 35 for the first company, 100 - 20 = 80 for the second. Keep them so
        // when changing one.
        first = addRow(ptSum, 0, u"Firma 1"_s, u"35,00"_s);
        addRow(ptSum, 1, u"Kst 100"_s, u"30,00"_s);
        addRow(ptValue, 2, u"Gehalt"_s, u"30,00"_s);
        addRow(ptSum, 1, u"Kst 200"_s, u"5,00"_s);
        addRow(ptValue, 2, u"Lohn"_s, u"5,00"_s);
        second = addRow(ptSum, 0, u"Firma 2"_s, u"80,00"_s);
        addRow(ptSum, 1, u"Kst 300"_s, u"100,00"_s);
        addRow(ptValue, 2, u"Gehalt"_s, u"100,00"_s);
        addRow(ptSum, 1, u"Kst 400"_s, u"-20,00"_s);
        addRow(ptValue, 2, u"Erstattung"_s, u"-20,00"_s);
        // The group chart starts from the grid's current cell: the column gives the amounts and
        // the line gives the group to break down.
        grid.SetCol(amount);
        grid.SetRow(first);
    }

    // Drops the settings store opened in SetUp, so that later tests don't write into this one's
    // folder.
    void TearDown() override { ResetRegistry(); }

    // Adds a line and returns its index. The text goes into the company column at level 0 and into
    // the cost-centre column at the levels 1 and 2, so lines below a company have no company text;
    // the period chart's title shows that.
    int addRow(TRowType type, int level, const QString &text, const QString &value)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, text, false, type,
                    pcaRight, level);
        const int r = grid.RowCount() - 1;
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(),
                      level == 0 ? company : costCentre, r, text);
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, r, value);
        return r;
    }

    // The labels in drawing order, one for each bar set, which is how the tests recognise the
    // lines a chart was built from.
    static QStringList barLabels(const TfHalvoniShowChart &form)
    {
        QStringList out;
        for (const QBarSet *set : form.Series1->barSets())
            out << set->label();
        return out;
    }

    static QList<double> sliceValues(const TfHalvoniShowChart &form)
    {
        QList<double> out;
        for (const QPieSlice *slice : form.Series2->slices())
            out << slice->value();
        return out;
    }

    THalvoniGrid grid;
    // Indexes into the grid, -1 until SetUp has found or added what they name. first and second
    // are the lines of the two companies.
    int company = -1, costCentre = -1, amount = -1, first = -1, second = -1;
};

// The chart of a sum line takes the lines one level below it: Firma 1 gives its two cost centres,
// not the value lines Gehalt and Lohn under them.
TEST_F(ShowChartTest, GroupChartDrawsOneColouredBarAndSlicePerGroup)
{
    TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
    form.ShowGroupChart();
    EXPECT_EQ(form.windowTitle(), u"Auflösung - Summenzeile"_s);
    EXPECT_EQ(barLabels(form), (QStringList{u"Kst 100"_s, u"Kst 200"_s}));
    const QList<QBarSet *> sets = form.Series1->barSets();
    // Stops the test if the count is wrong, since the sets are used by index from here on.
    ASSERT_EQ(sets.size(), 2);
    // each bar set holds its value at its own place only
    EXPECT_EQ(sets[0]->at(0), 30);
    EXPECT_EQ(sets[0]->at(1), 0);
    EXPECT_EQ(sets[1]->at(1), 5);
    EXPECT_EQ(sets[0]->color(), ColorToQColor(HalvoniChartPalette()[0]));
    EXPECT_EQ(sets[1]->color(), ColorToQColor(HalvoniChartPalette()[1]));
    EXPECT_EQ(sliceValues(form), (QList<double>{30, 5}));
    // 30 of 35 is 85.71 %, shown with one decimal and a comma.
    EXPECT_TRUE(form.Series2->slices()[0]->label().startsWith(u"Kst 100 - 85,7 %"_s));
    // Both amounts are positive, so the pie can be offered. The navigation test has the opposite
    // case.
    EXPECT_TRUE(form.sbPiegraph->isEnabled());
    EXPECT_TRUE(form.Series1->isVisible());
    EXPECT_FALSE(form.Series2->isVisible());
    EXPECT_TRUE(form.Chart1->chart()->title().contains(u"Firma: Firma 1"_s));
    EXPECT_EQ(form.Title(),
              u"Werteübersicht \r\nFirma: Firma 1\r\nZeitraum: Ist 2026, Gesamt: 35,00"_s);

    // Both series stay in the chart and the buttons switch which one is visible. The legend goes
    // with the pie, as the bars do without it.
    click(&form, u"sbPiegraph"_s);
    EXPECT_TRUE(form.PieView());
    EXPECT_FALSE(form.Series1->isVisible());
    EXPECT_TRUE(form.Series2->isVisible());
    EXPECT_TRUE(form.Chart1->chart()->legend()->isVisible());
    click(&form, u"sbBargraph"_s);
    EXPECT_FALSE(form.PieView());
    EXPECT_FALSE(form.Chart1->chart()->legend()->isVisible());
}

// The value axis shows distinct numbers at its ticks: whole amounts, or decimals where the
// ticks lie closer than 1 (a chart of zeros).
TEST_F(ShowChartTest, TheValueAxisLabelsEveryTickWithItsOwnNumber)
{
    // the labels the axis gives its ticks, each distinct
    const auto expectDistinctTicks = [&](const char *what) {
        // A new window for each call, so that it reads the amounts the grid holds at that moment.
        TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
        form.ShowGroupChart();
        const QList<QAbstractAxis *> axes = form.Chart1->chart()->axes(Qt::Vertical);
        auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.first());
        // Leaves the lambda only; the test itself goes on with its next call.
        ASSERT_NE(axis, nullptr) << what;
        QStringList labels;
        // There is one gap fewer than there are ticks: 5 ticks from 0 to 40 stand 10 apart.
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        // Writes each tick's number with the axis' own printf format. Ticks at 0, 0.25 and 0.5
        // without decimals would all read 0.
        for (int i = 0; i < axis->tickCount(); ++i)
            labels << QString::asprintf(axis->labelFormat().toLatin1().constData(),
                                        axis->min() + i * step);
        ASSERT_GE(labels.size(), 2) << what;
        // A set drops doubles, so it is as large as the list only if no two labels are alike.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << what << ": " << labels.join(u' ').toStdString();
    };
    expectDistinctTicks("amounts");
    // Overwrites sum and value lines alike down to the last one, so that the chart has nothing but
    // zeros to scale its axis by.
    for (int r = first; r < grid.RowCount(); ++r)
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), amount, r, u"0,00"_s);
    expectDistinctTicks("zeros");
}

TEST_F(ShowChartTest, NavigationRebuildsTheChartAndMixedSignsLeaveThePie)
{
    TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
    form.ShowGroupChart();
    form.show();
    // The pie is chosen first; the way back to bars further down can be seen only from there.
    click(&form, u"sbPiegraph"_s);
    ASSERT_TRUE(form.PieView());

    // the next sum line is the first cost centre's head
    click(&form, u"sbGoNextSum"_s);
    EXPECT_EQ(grid.Row(), first + 1);
    ASSERT_EQ(form.Series1->barSets().size(), 1); // the one value line below it
    EXPECT_EQ(form.Series1->barSets()[0]->at(0), 30);
    // the pie's legend lists its slices only
    int shownMarkers = 0;
    // The legend can hold markers for the bars as well. Hidden ones are left out of the count,
    // which then has to equal the number of slices.
    for (const QLegendMarker *m : form.Chart1->chart()->legend()->markers())
        shownMarkers += m->isVisible() ? 1 : 0;
    EXPECT_EQ(shownMarkers, form.Series2->count());
    // One click for each sum line on the way: Kst 200, then Firma 2. The value lines between them
    // are stepped over.
    while (grid.Row() != second)
        click(&form, u"sbGoNextSum"_s);
    EXPECT_EQ(barLabels(form), (QStringList{u"Kst 300"_s, u"Kst 400"_s}));
    // 100 and -20: no pie, and the window shows bars again
    EXPECT_FALSE(form.sbPiegraph->isEnabled());
    EXPECT_FALSE(form.PieView());
    EXPECT_TRUE(form.Series1->isVisible());

    click(&form, u"sbGoPrevSum"_s);
    // Two lines up is Kst 200, because its value line Lohn lies between it and Firma 2.
    EXPECT_EQ(grid.Row(), second - 2);
    // past the last sum line the window beeps and keeps its chart
    grid.SetRow(grid.RowCount() - 2);
    // The row was set in the grid and not by the window's buttons, so the chart is built anew for
    // Kst 400 before it is compared.
    form.ShowGroupChart();
    const QStringList before = barLabels(form);
    // Earlier clicks may have beeped, so the count is compared with this one and not with zero.
    const int beeps = TestSupport::Responder().beeps;
    click(&form, u"sbGoNextSum"_s);
    EXPECT_EQ(TestSupport::Responder().beeps, beeps + 1);
    EXPECT_EQ(grid.Row(), grid.RowCount() - 2);
    EXPECT_EQ(barLabels(form), before);
}

TEST_F(ShowChartTest, PeriodChartStepsOverDataLinesThroughTheHostsMoves)
{
    // Notes the direction of each request, which shows that one click asks the host once, and
    // forward.
    QList<bool> asked;
    THalvoniChartNavigation navigation;
    // The host moves the grid's row and answers true. The window then draws the line the grid
    // stands on; it doesn't learn the row from the call.
    navigation.GotoDataRow = [&](bool forward) {
        asked << forward;
        grid.SetRow(grid.Row() + (forward ? 1 : -1));
        return true;
    };
    grid.SetCol(company);
    TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmPeriods, grid, navigation);
    form.ShowPeriodChart(company, first);
    EXPECT_EQ(form.Title(), u"Zeitraumübersicht \r\nFirma: Firma 1\r\n"_s);
    EXPECT_EQ(barLabels(form), (QStringList{u"Ist 2026"_s}));
    click(&form, u"sbGoNextSum"_s);
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_EQ(form.Title(),
              u"Zeitraumübersicht \r\nFirma: \r\n"_s); // the next line has no company text
    ASSERT_EQ(form.Series1->barSets().size(), 1);
    // The row reached is Kst 100 with 30,00, one line below the company's 35,00, so the chart did
    // follow the move.
    EXPECT_EQ(form.Series1->barSets()[0]->at(0), 30);
}

TEST_F(ShowChartTest, TitleEditorKeepsOrDropsTheChanges)
{
    TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
    form.ShowGroupChart();
    const QString original = form.Title();
    {
        // The script is set up before the click, which doesn't return until the editor is closed.
        // The block ends its life before the next script is made.
        TestSupport::DialogScript script({[](QDialog *dlg) {
            auto *memo = child<QPlainTextEdit>(dlg, u"Memo1"_s);
            ASSERT_NE(memo, nullptr);
            EXPECT_EQ(dlg->windowTitle(), u"Diagrammtitel bearbeiten"_s);
            EXPECT_TRUE(memo->font().bold());
            EXPECT_EQ(dlg->focusWidget(), memo);
            // The editor separates lines by \n alone, the window's title by \r\n. The text is
            // converted on the way in and, as the second half shows, on the way out.
            EXPECT_TRUE(memo->toPlainText().startsWith(u"Werteübersicht \nFirma: Firma 1"_s));
            memo->setPlainText(u"Personalkosten\n2026"_s);
            // This button drops the text typed just before, so the title must be the original one
            // below.
            click(dlg, u"BitBtn1"_s);
        }});
        click(&form, u"sbChangeTitle"_s);
    }
    EXPECT_EQ(form.Title(), original);
    {
        TestSupport::DialogScript script({[](QDialog *dlg) {
            child<QPlainTextEdit>(dlg, u"Memo1"_s)->setPlainText(u"Personalkosten\n2026"_s);
            // Page Down keeps the changes
            QTest::keyClick(child<QPlainTextEdit>(dlg, u"Memo1"_s), Qt::Key_PageDown);
        }});
        click(&form, u"sbChangeTitle"_s);
    }
    EXPECT_EQ(form.Title(), u"Personalkosten\r\n2026"_s);
    // The same title in two forms: the chart takes rich text and needs <br> for a new line, the
    // export data keep \r\n.
    EXPECT_EQ(form.Chart1->chart()->title(), u"Personalkosten<br>2026"_s);
    EXPECT_EQ(form.ExportData().Title, u"Personalkosten\r\n2026"_s);
}

TEST_F(ShowChartTest, PrintsTheChartInLandscapeIntoAPdf)
{
    const QString pdf = TestSupport::FreshDir(u"showchart-print"_s) + u"/Grafik.pdf"_s;
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(pdf);
    // Set to portrait on purpose: the wide page then comes from the chart window and not from a
    // setting that was there already.
    Printer().SetLandscape(false);
    TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
    form.ShowGroupChart();
    form.show();
    click(&form, u"sbPrint"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u"; "_s).toStdString();
    EXPECT_FALSE(Printer().Landscape()); // the program's setting is back

    // Reads the words back from the file: the title and a bar's label on one page show that the
    // chart itself was printed.
    const std::vector<PdfText::Word> words = PdfText::pdfWords(pdf);
    EXPECT_EQ(PdfText::pages(words), 1);
    EXPECT_FALSE(PdfText::find(words, u"Werteübersicht"_s).empty());
    EXPECT_FALSE(PdfText::find(words, u"Kst"_s).empty());
    QProcess info;
    info.start(u"pdfinfo"_s, {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // The line gives width by height in points, as 842 x 595 for A4 on its side. The first number
    // has to be the larger one.
    const QRegularExpressionMatch size =
        QRegularExpression(u"Page size:\\s+([\\d.]+) x ([\\d.]+)"_s).match(out);
    ASSERT_TRUE(size.hasMatch()) << out.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()); // landscape
}

TEST_F(ShowChartTest, CopiesTheChartAsAPictureOnWhite)
{
    TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
    form.ShowGroupChart();
    form.show();
    // Emptied first, so that a picture found afterwards can only come from this click.
    QGuiApplication::clipboard()->clear();
    click(&form, u"sbCopyClipbrd"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Die Grafik wurde in die Zwischenablage kopiert."_s);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtInformation);
    EXPECT_TRUE(form.isVisible());
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    // The picture has the size of the view's drawing area, without a frame around it.
    EXPECT_EQ(image.size(), form.Chart1->viewport()->size());
    // A pixel near the lower right corner, outside the bars, shows the background. It has to be
    // white whatever the window's own colour is.
    EXPECT_EQ(QColor(image.pixel(image.width() - 2, image.height() - 2)), QColor(Qt::white));
    // the first bar's colour is in the picture
    const QColor bar = ColorToQColor(HalvoniChartPalette()[0]);
    bool found = false;
    // Looks at every second pixel in both directions, a quarter of them, which is enough for an
    // area as large as a bar. Both loops stop at the first hit.
    for (int y = 0; y < image.height() && !found; y += 2)
        for (int x = 0; x < image.width() && !found; x += 2)
            found = QColor(image.pixel(x, y)) == bar;
    EXPECT_TRUE(found);
}

TEST_F(ShowChartTest, ExportWritesTheDataAndAChartOfTheShownKind)
{
    QStringList opened;
    // Catches the finished workbook instead of starting a spreadsheet program. It refers to locals
    // of this test, so it must not stay installed after it.
    const TSpreadsheetOpener previous = SetSpreadsheetOpener([&](const QString &file) {
        // Keeps a copy to examine later, since the exported file may not outlast the call. The
        // number in the folder's name is 0 for the first export and 1 for the second, so they
        // don't overwrite each other.
        const QString copy =
            TestSupport::FreshDir(u"showchart-export-%1"_s.arg(opened.size())) + u"/Mappe.xlsx"_s;
        EXPECT_TRUE(QFile::copy(file, copy));
        opened << copy;
        return true;
    });
    TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
    form.ShowGroupChart();
    click(&form, u"btChartToExcel"_s);
    click(&form, u"sbPiegraph"_s);
    click(&form, u"btChartToExcel"_s);
    // Put back before the ASSERT below, which could leave the test early with this opener still in
    // place.
    SetSpreadsheetOpener(previous);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u"; "_s).toStdString();
    ASSERT_EQ(opened.size(), 2);

    // A workbook of this kind is a zip archive of XML parts; unzip -p writes one part to standard
    // output, so nothing has to be unpacked to disk.
    auto part = [](const QString &file, const QString &name) {
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, file, name});
        EXPECT_TRUE(unzip.waitForFinished(60000));
        return unzip.readAllStandardOutput();
    };
    // In the order of the clicks: 0 was exported from the bars, 1 from the pie.
    for (int i = 0; i < 2; ++i) {
        const QByteArray workbook = part(opened[i], u"xl/workbook.xml"_s);
        EXPECT_TRUE(workbook.contains("<sheet name=\"Daten\"")) << workbook.constData();
        EXPECT_TRUE(workbook.contains("<sheet name=\"Diagramm\"")) << workbook.constData();
        const QByteArray chart = part(opened[i], u"xl/charts/chart1.xml"_s);
        EXPECT_TRUE(chart.contains(i == 0 ? "<c:barChart>" : "<c:pieChart>")) << chart.constData();
        // The two bytes are the ü in UTF-8. The literal is split after them because a hex escape
        // takes in every hex digit that follows, and the b of "bersicht" is one.
        EXPECT_TRUE(chart.contains("<a:t>Werte\xc3\xbc"
                                   "bersicht"))
            << chart.constData();
        const QByteArray strings = part(opened[i], u"xl/sharedStrings.xml"_s);
        EXPECT_TRUE(strings.contains("<t>Kst 100</t>")) << strings.constData();
    }
}

TEST_F(ShowChartTest, TheGridsCurrentCellGoesToTheSpreadsheetWithoutTheWindow)
{
    QStringList sheets;
    const TSpreadsheetOpener previous = SetSpreadsheetOpener([&](const QString &file) {
        // Reads the workbook's texts at once, within the call, so no copy of the file is needed
        // here.
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, file, u"xl/sharedStrings.xml"_s});
        EXPECT_TRUE(unzip.waitForFinished(60000));
        sheets << QString::fromUtf8(unzip.readAllStandardOutput());
        return true;
    });
    grid.SetCol(company);
    EXPECT_FALSE(HalvoniChartToExcel(grid, true)); // no chart by groups in a group column
    // false asks for the chart by periods, which a group column does offer.
    EXPECT_TRUE(HalvoniChartToExcel(grid, false));
    grid.SetCol(amount);
    grid.SetRow(second);
    EXPECT_TRUE(HalvoniChartToExcel(grid, true));
    SetSpreadsheetOpener(previous);
    // Three calls but two workbooks: the refused one must not have opened anything.
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_TRUE(sheets[0].contains(u"Zeitraumübersicht"_s)) << sheets[0].toStdString();
    EXPECT_TRUE(sheets[0].contains(u"<t>Ist 2026</t>"_s));
    EXPECT_TRUE(sheets[1].contains(u"Firma: Firma 2"_s)) << sheets[1].toStdString();
    EXPECT_TRUE(sheets[1].contains(u"<t>Kst 400</t>"_s));
}

TEST_F(ShowChartTest, ViewSettingsAreReadAndKept)
{
    const QString section = HalvoniSettingsSection();
    {
        TfHalvoniShowChart form(nullptr, TfHalvoniShowChart::cmGroups, grid);
        form.show();
        // missing keys are written with their defaults
        EXPECT_EQ(GetHKLocalInteger(section, u"__Chart3DPercent"_s, -1, true), 15);
        // The -1 is the fallback for a missing key, so finding 330 shows that the key really was
        // written.
        EXPECT_EQ(GetHKLocalInteger(section, u"__View3DOptions.Elevation"_s, -1, true), 330);
        EXPECT_EQ(GetHKLocalInteger(section, u"__View3DOptions.Rotation"_s, -1, true), 360);
        EXPECT_FALSE(form.View3D());
        EXPECT_FALSE(form.scDepth->isVisible());
        EXPECT_FALSE(form.scRot->isVisible());
        // The sliders for depth, elevation and rotation appear with the 3D view and were hidden
        // until now.
        click(&form, u"sb3D"_s);
        EXPECT_TRUE(form.scDepth->isVisible());
        EXPECT_TRUE(form.scElev->isVisible());
        EXPECT_TRUE(form.scRot->isVisible());
        // Three values that differ from the defaults 15, 330 and 360, so that they can be told
        // from them when read back.
        form.scDepth->setValue(40);
        form.scElev->setValue(300);
        form.scRot->setValue(290);
        form.ShowGroupChart();
        click(&form, u"sbPiegraph"_s);
        EXPECT_FALSE(form.scRot->isVisible()); // no rotation for a pie
        EXPECT_TRUE(form.scElev->isVisible());
        // Closing the window stores the view, so the keys are read after it.
        click(&form, u"btClose"_s);
    }
    EXPECT_EQ(GetHKLocalInteger(section, u"__View3D"_s, -1, true), 1);
    EXPECT_EQ(GetHKLocalInteger(section, u"__Chart3DPercent"_s, -1, true), 40);
    EXPECT_EQ(GetHKLocalInteger(section, u"__View3DOptions.Elevation"_s, -1, true), 300);
    // The rotation is kept although its slider was hidden when the window closed on the pie.
    EXPECT_EQ(GetHKLocalInteger(section, u"__View3DOptions.Rotation"_s, -1, true), 290);

    // A second window on the same settings takes over the view. It starts with bars, so the
    // rotation slider is visible again.
    TfHalvoniShowChart again(nullptr, TfHalvoniShowChart::cmGroups, grid);
    again.show();
    EXPECT_TRUE(again.sb3D->isChecked());
    EXPECT_EQ(again.scDepth->value(), 40);
    EXPECT_EQ(again.scRot->value(), 290);
    EXPECT_TRUE(again.scRot->isVisible());
}

TEST_F(ShowChartTest, EntriesOpenTheGroupChartOnTopAndThePeriodChartModally)
{
    grid.SetCol(company); // a group column offers no chart by groups
    // Where no chart can be made the entry returns null and there is no window to close.
    EXPECT_EQ(OpenHalvoniGroupChart(nullptr, grid), nullptr);
    grid.SetCol(amount);
    grid.SetRow(first + 2); // a value line neither
    EXPECT_EQ(OpenHalvoniGroupChart(nullptr, grid), nullptr);

    grid.SetRow(second);
    // The window isn't owned by the test. QPointer turns null when the object is deleted, which
    // makes the check after closing possible.
    QPointer<TfHalvoniShowChart> form = OpenHalvoniGroupChart(nullptr, grid);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(barLabels(*form), (QStringList{u"Kst 300"_s, u"Kst 400"_s}));
    form->close();
    // No event loop runs here, so the deletion that closing has queued is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()); // freed when closed

    QStringList seen;
    {
        // The period chart blocks its caller until it is closed, so the script looks at it and
        // closes it, and the labels are carried out in seen.
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            auto *chart = qobject_cast<TfHalvoniShowChart *>(dlg);
            ASSERT_NE(chart, nullptr);
            EXPECT_EQ(chart->Mode(), TfHalvoniShowChart::cmPeriods);
            seen = barLabels(*chart);
            click(dlg, u"btClose"_s);
        }});
        EXPECT_TRUE(ShowHalvoniPeriodChart(nullptr, grid));
    }
    EXPECT_EQ(seen, QStringList{u"Ist 2026"_s});
}

} // namespace
