// The outputs of a whole report: the spreadsheet transfer (read back by LibreOffice),
// printing and the PDF document.
#include "reportengine/QvReport.h"

#include "common/TestSupport.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "platform/Workbook.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Converts a workbook file to CSV with LibreOffice (German locale, cells as shown, texts
// quoted) and gives its lines.
QStringList ReadBackWithLibreOffice(const QString &xlsx)
{
    const QString dir = TestSupport::FreshDir(u"reportcalc"_s);
    const QString profile = dir + u"/profile"_s;
    QDir().mkpath(profile + u"/user"_s);
    TestSupport::WriteFile(profile + u"/user/registrymodifications.xcu"_s,
                           R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>de-DE</value></prop></item>
</oor:items>
)");
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(u"soffice"_s,
                  {u"-env:UserInstallation=file://"_s + profile, u"--headless"_s, u"--convert-to"_s,
                   u"csv:Text - txt - csv (StarCalc):59,34,76,1,,1031,true,true,true"_s,
                   u"--outdir"_s, dir, xlsx});
    EXPECT_TRUE(soffice.waitForFinished(180000)) << "soffice did not finish";
    const QString log = QString::fromUtf8(soffice.readAll());
    QFile csv(dir + u'/' + QFileInfo(xlsx).completeBaseName() + u".csv"_s);
    EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << log.toStdString();
    QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
    for (QString &line : lines)
        line.remove(u'\r');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A report over accounts with amounts: page header, a group per account with a sum in its
// footer, a detail row of label, account and amount, a page footer; a second detail band
// over another dataset.
class ReportOutputTest : public ::testing::Test
{
public:
    TQvReport report;
    TReportDataSets dataSets;
    TMemDataSet data;
    TMemDataSet other;
    TQvReportDetailBand *detail = nullptr;

    void SetUp() override
    {
        RegisterReportClasses();
        report.DataSets = &dataSets;
        data.AddField(u"Konto"_s, ftString, 10);
        data.AddField(u"Betrag"_s, ftFloat);
        data.Open();
        dataSets.Register(&data, u"qryBelege"_s);
        other.AddField(u"Name"_s, ftString, 10);
        other.Open();
        other.AppendRecord({u"Zweites"_s});
        dataSets.Register(&other, u"qryAndere"_s);
    }

    template <class T>
    T *Band(const QString &name, double height = 10, const QString &dataSet = u"qryBelege"_s)
    {
        auto *band =
            static_cast<T *>(report.BandList().Add(std::make_unique<T>(&report.BandList())));
        band->SetName(name);
        band->SetfHeight(height);
        if (auto *d = qobject_cast<TQvReportDetailBand *>(band)) {
            if (!detail)
                detail = d;
            d->SetDataSetName(dataSet);
            d->SetSelected(true); // group bands created next belong to it
        }
        report.BandList().Renumber();
        return band;
    }
    template <class T> T *Element(TQvReportBand *band, double left)
    {
        auto *e = static_cast<T *>(band->Elements().Add(std::make_unique<T>(&band->Elements())));
        e->SetfWidth(20);
        e->SetfHeight(5);
        e->SetLeft(left);
        return e;
    }
    TQvReportLabel *Label(TQvReportBand *band, double left, const QString &caption)
    {
        auto *l = Element<TQvReportLabel>(band, left);
        l->SetCaption(caption);
        return l;
    }
    TQvReportField *Field(TQvReportBand *band, double left, const QString &name)
    {
        auto *f = Element<TQvReportField>(band, left);
        f->SetFieldName(name);
        return f;
    }

    void Build()
    {
        for (const QVariantList &row :
             QList<QVariantList>{{u"1200"_s, 10.5}, {u"1200"_s, 2.25}, {u"=8400"_s, 1000.0}})
            data.AppendRecord(row);
        auto *head = Band<TQvReportPageHeaderBand>(u"Kopf"_s);
        Label(head, 0, u"Liste"_s);
        auto *d = Band<TQvReportDetailBand>(u"D"_s);
        // created right to left: the cells follow the positions
        Field(d, 40, u"Betrag"_s);
        Field(d, 20, u"Konto"_s);
        Label(d, 0, u"Zeile"_s);
        auto *group = Band<TQvReportGroupHeaderBand>(u"GK"_s);
        group->SetGroupFields(u"Konto"_s);
        Field(group, 0, u"Konto"_s);
        auto *footer = Band<TQvReportGroupFooterBand>(u"FK"_s);
        Label(footer, 0, u"Summe"_s);
        auto *sum = Element<TQvReportSum>(footer, 40);
        sum->SetFieldName(u"Betrag"_s);
        auto *foot = Band<TQvReportPageFooterBand>(u"Fuss"_s);
        Label(foot, 0, u"Ende"_s);
        auto *second = Band<TQvReportDetailBand>(u"D2"_s, 10, u"qryAndere"_s);
        Field(second, 0, u"Name"_s);
    }
};

} // namespace

TEST_F(ReportOutputTest, SpreadsheetHoldsTheFirstDetailBandsRowsTyped)
{
    Build();
    TWorkbook design;
    report.SetDesignMode(true);
    try {
        report.OLEtoExcel(design);
        ADD_FAILURE() << "design mode exported";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"The report must be in preview-mode to export data to Excel!"_s);
    }

    report.SetDesignMode(false);
    report.SetPrinterOrientation(poLandscape);
    TWorkbook book;
    report.OLEtoExcel(book);
    ASSERT_EQ(book.SheetCount(), 1);
    TWorksheet &sheet = book.Sheet(0);
    EXPECT_EQ(sheet.Name(), u"Report"_s);
    EXPECT_EQ(sheet.Landscape(), std::optional<bool>(true));
    // typed values: the amount a number, the account text stays text ("=" quoted)
    EXPECT_EQ(sheet.Value(2, 2).Kind, TCellKind::Number);
    EXPECT_DOUBLE_EQ(sheet.Value(2, 2).Number, 10.5);
    EXPECT_EQ(sheet.Value(2, 1).Kind, TCellKind::Text);
    EXPECT_EQ(sheet.EffectiveFormat(2, 2).NumberFormat, std::optional<QString>(u"#,##0.00"_s));

    const QString file = TestSupport::FreshDir(u"reportxlsx"_s) + u"/report.xlsx"_s;
    book.SaveAs(file);
    const QStringList lines = ReadBackWithLibreOffice(file);
    EXPECT_EQ(lines, (QStringList{
                         u"\"Liste\";;"_s,
                         u"\"1200\";;"_s,
                         u"\"Zeile\";\"1200\";10,50"_s,
                         u"\"Zeile\";\"1200\";2,25"_s,
                         u"\"Summe\";12,75;"_s,
                         u"\"=8400\";;"_s,
                         u"\"Zeile\";\"=8400\";1.000,00"_s,
                         u"\"Summe\";1.000,00;"_s,
                         u"\"Ende\";;"_s,
                     }));
}
