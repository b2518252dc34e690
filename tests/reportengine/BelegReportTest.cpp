// The voucher report "Beleg.mrd" that the invoice book ships (invoicebook/, written by
// tools/makebelegreport): it reads, every data field finds its column in the voucher
// print's two datasets, and a voucher prints its head, lines and sums.

#include "platform/DataSet.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBelegFile = QStringLiteral(MORVEK_SOURCE_DIR "/invoicebook/Beleg.mrd");

class BelegReportTest : public ::testing::Test
{
protected:
    TQvReport report;
    TReportDataSets dataSets;
    TMemDataSet kopf;
    TMemDataSet zeilen;
    // what each element printed on the page painted last
    QStringList printed;

    void SetUp() override
    {
        RegisterReportClasses();
        for (const char16_t *name : {u"LfdNr", u"KontoNr", u"Belegnummer", u"Fremdbelegnummer"})
            kopf.AddField(QString::fromUtf16(name), ftInteger);
        kopf.AddField(u"Buchungstext"_s, ftString, 50);
        kopf.AddField(u"Waehrung"_s, ftString, 3);
        for (const char16_t *name :
             {u"BelegDat", u"FaelligDat", u"Buchungsperiode", u"Buchungsschluessel"})
            kopf.AddField(QString::fromUtf16(name), ftString, 20);
        kopf.Open();
        kopf.AppendRecord({7, 270001, 4711, 815, u"Büromaterial"_s, u"USD"_s, u"01.03.2026"_s,
                           u"31.03.2026"_s, u"03.2026"_s, u"ER"_s});
        zeilen.AddField(u"KopfsatzLfdNr"_s, ftInteger);
        for (const char16_t *name :
             {u"Gegenkonto", u"GegenkontoBez", u"KST", u"KTR", u"Buchungstext",
              u"Firmenbezeichnung", u"Adresse", u"KontoBez", u"BelegDat", u"FaelligDat",
              u"Buchungsperiode", u"Buchungsschluessel", u"Zahlungskondition", u"Benutzername",
              u"NettoDat", u"Rechnungswaehrung", u"Faelligkeit"})
            zeilen.AddField(QString::fromUtf16(name), ftString, 250);
        for (const char16_t *name :
             {u"Betrag", u"Steuerbetrag", u"Bruttobetrag", u"SteuerbetragMinus", u"FW_Betrag"})
            zeilen.AddField(QString::fromUtf16(name), ftFloat)
                .SetDisplayFormat(u"#,##0.00"_s); // as the voucher print shows amounts
        zeilen.AddField(u"Waehrungskurs"_s, ftFloat);
        zeilen.Open();
        dataSets.Register(&kopf, u"qryKopfsatz"_s);
        dataSets.Register(&zeilen, u"qryBuchungen"_s);
        report.DataSets = &dataSets;
        // the voucher print shows the head's values from the first line
        report.OnGetForeignDataSetField = [](TQvReportListItem *, TDataSetCacheItem *, TDataSet *ds,
                                             const QString &) {
            if (!ds->Active()) // reading the rows into the band's cache closed it
                ds->Open();
            ds->First();
        };
        report.OnGetValue = [this](TQvReportBase *, TQvReportListItem *, QString &text) {
            printed << text;
        };
    }

    void Line(const QString &konto, double net)
    {
        zeilen.AppendRecord({7, konto, u"Aufwand "_s + konto, u"100"_s, u"0"_s, u"Papier"_s,
                             u"Muster GmbH"_s, u"Lieferant AG\nHauptstraße 1\n12345 Ort"_s,
                             u"Lieferant AG"_s, u"01.03.2026"_s, u"31.03.2026"_s, u"03.2026"_s,
                             u"ER"_s, u"30 Tage netto"_s, u"Anna"_s,
                             // the term's due date, the invoice's own one
                             u"15.04.2026"_s, u"USD"_s, u"31.03.2026"_s, net,
                             // the tax is stored with the opposite sign of the gross; the
                             // gross in the home currency is no column of the voucher
                             -net * 0.19, net * 1.19 / 1.0856, net * 0.19, net * 1.19, 1.0856});
    }

    QStringList PrintPage(int page)
    {
        printed.clear();
        report.CurrentPage = page;
        QImage image(200, 280, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        report.PaintToCanvas(painter);
        return printed;
    }
};

} // namespace

TEST_F(BelegReportTest, EveryFieldFindsItsColumn)
{
    report.LoadFromFile(kBelegFile);
    ASSERT_EQ(report.ReportFilename, kBelegFile);
    QStringList bands;
    int fields = 0;
    for (int i = 0; i < report.BandList().Count(); ++i) {
        TQvReportBand *band = report.BandList().Band(i);
        bands << band->Name();
        for (int j = 0; j < band->Elements().Count(); ++j) {
            auto *f = qobject_cast<TQvReportField *>(band->Elements().Items(j));
            if (!f)
                continue;
            ++fields;
            const QString name = f->PlainFieldName();
            TDataSet *ds = nullptr;
            QString column = name;
            if (f->ForeignField()) {
                ds = dataSets.Find(name.section(u'.', 0, 0));
                column = name.section(u'.', 1);
            } else {
                ds = f->OwnerDetailBand() ? f->OwnerDetailBand()->DataSet() : nullptr;
            }
            ASSERT_NE(ds, nullptr) << name.toStdString();
            EXPECT_NE(ds->FindField(column), nullptr) << name.toStdString();
        }
    }
    EXPECT_EQ(bands, (QStringList{u"Seitenkopf"_s, u"Kopfsatz"_s, u"Spalten"_s, u"Buchungen"_s,
                                  u"Summen"_s, u"Seitenfuß"_s}));
    EXPECT_GT(fields, 20);
    // written by this program's writer: the current version, and stable when saved again
    QFile file(kBelegFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.left(9), QByteArray("\x06\x05QvRep\x02\x26", 9));
    TQvReport again;
    again.DataSets = &dataSets;
    again.LoadFromBytes(report.SaveToBytes());
    EXPECT_EQ(again.SaveToBytes(), report.SaveToBytes());
}

TEST_F(BelegReportTest, VoucherPrintsHeadLinesAndSums)
{
    Line(u"4930"_s, 100);
    Line(u"4940"_s, 250);
    Line(u"4980"_s, 650);
    report.LoadFromFile(kBelegFile);
    report.SetDesignMode(false);
    ASSERT_EQ(report.GetPageCount(), 1);
    const QStringList page = PrintPage(1);
    for (const QString &text :
         {u"Muster GmbH"_s, u"Seite 1"_s, u"Lieferant AG\nHauptstraße 1\n12345 Ort"_s, u"4711"_s,
          u"Büromaterial"_s, u"4930"_s, u"Aufwand 4980"_s, u"1.000,00"_s, u"190,00"_s,
          u"1.190,00"_s, u"Summe"_s, u"Anna"_s, u"USD"_s, u"1,0856"_s, u"01.03.2026"_s,
          u"31.03.2026"_s, u"03.2026"_s, u"ER"_s})
        EXPECT_TRUE(page.contains(text))
            << text.toStdString() << " not in " << page.join(u" | ").toStdString();
    // the tax with the sign of the net and gross amounts: the columns add up, all in the
    // invoice's currency, which the headings name
    EXPECT_FALSE(page.contains(u"-190,00"_s)) << page.join(u" | ").toStdString();
    EXPECT_FALSE(page.contains(u"1.096,17"_s)) << page.join(u" | ").toStdString();
    for (const QString &heading : {u"Netto USD"_s, u"Steuer USD"_s, u"Brutto USD"_s})
        EXPECT_TRUE(page.contains(heading)) << page.join(u" | ").toStdString();
    // the due date the invoice holds, not the term's
    EXPECT_FALSE(page.contains(u"15.04.2026"_s)) << page.join(u" | ").toStdString();
    // the heading once, above the first line; the sums after the last
    EXPECT_LT(page.indexOf(u"Brutto USD"_s), page.indexOf(u"4930"_s));
    EXPECT_GT(page.indexOf(u"1.190,00"_s), page.indexOf(u"4980"_s));
}

TEST_F(BelegReportTest, LongVoucherContinuesOnNumberedPages)
{
    for (int i = 0; i < 80; ++i)
        Line(QString::number(4000 + i), 10);
    report.LoadFromFile(kBelegFile);
    report.SetDesignMode(false);
    const int pages = report.GetPageCount();
    ASSERT_GE(pages, 2);
    const QStringList last = PrintPage(pages);
    EXPECT_TRUE(last.contains(u"Seite "_s + QString::number(pages)));
    EXPECT_TRUE(last.contains(u"800,00"_s)) << last.join(u" | ").toStdString();
    EXPECT_TRUE(last.contains(u"4079"_s));
    EXPECT_FALSE(PrintPage(1).contains(u"800,00"_s));
}
