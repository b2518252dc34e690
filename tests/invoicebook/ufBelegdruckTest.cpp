// The voucher print on both engines with the demo data: a split invoice in the preview with
// head, lines, sums and its decoded exchange rate; the calculated columns of the lines;
// several marked invoices printed as one document each without a dialog; a missing report
// file.
//
// (Kept out of the unity batches: the report engine's headers clash with the list view's.)
#include "invoicebook/forms/ufBelegdruck.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "invoicebook/Belegdruck.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/Printer.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::Responder;

constexpr int kBelegFirma = 2; // its invoices have two split lines each
// A creditor of the company in the accounts (with its address), and one that is not there.
constexpr int kKnownCreditor = 200070001;
constexpr int kUnknownCreditor = 200070011;

// Runs the external pdftotext tool, which must be on the path; "-" as its output file sends the
// text to standard output. A PDF that does not exist gives an empty string, so a later search for
// an expected text fails and shows the empty printout.
QString BelegPdfText(const QString &pdf)
{
    QProcess p;
    p.start(u"pdftotext"_s, {pdf, u"-"_s});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Formats with the program's current separators, so the expected text follows the same settings as
// the report. With German separators 1234.5 becomes "1.234,50".
QString BelegAmount(double value)
{
    return FormatFloat(u"#,##0.00"_s, value);
}

// Fixture that runs each test against the engine named by its parameter. It opens the demo
// database, builds a main window for the company and redirects report printing into numbered PDF
// files. The tests then print through the window or the preview and compare the text of those
// files with the rows of the builder.
class BelegdruckTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // The responder is shared by the tests, so messages and file requests of an earlier test
        // must go before this one counts its own.
        Responder().Reset();
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"belegdruck"_s));
        // A fatal failure here ends SetUp and the test body is skipped, but TearDown still runs.
        // The members it touches must therefore cope with a fixture that was only partly set up.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        units = OpenMasterDataUnits(db);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        // Only the rights to start and to edit are given. The designer right is left out on
        // purpose: the preview then opens outside design mode and has no changed report to ask
        // about on closing.
        SetCurrentRights({berStart, berEdit});
        window = std::make_unique<TfMain>(db);
        // The company has to be set before AdjustToCompany, which brings the window in line with
        // it.
        window->SetCurrentFirma(GetCompanies()->ItemOf(kBelegFirma));
        window->AdjustToCompany();

        pdfDir = TestSupport::FreshDir(u"belegpdf"_s);
        // Each call hands out a new printer with its own file: beleg1.pdf, then beleg2.pdf. The
        // name is recorded when the target is requested, not when something is written, so an
        // entry in pdfs does not prove that the file exists.
        ReportPrinterTarget() = [this] {
            auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            const QString file =
                pdfDir + u"/beleg"_s + QString::number(pdfs.size() + 1) + u".pdf"_s;
            printer->setOutputFileName(file);
            pdfs << file;
            // The target carries only a raw device pointer. This list keeps the printer alive
            // until TearDown, beyond the end of the print job.
            printers << printer;
            TReportPrinter target;
            target.Device = printer.get();
            target.SetTitle = [printer](const QString &title) { printer->setDocName(title); };
            return target;
        };
        // Printing must go straight to the target. The recorded failure is what makes a test fail
        // here; the returned false only lets the call come back.
        ReportPrintDialog() = [](QWidget *, TReportPrintRange &) {
            ADD_FAILURE() << "print dialog shown";
            return false;
        };
    }
    void TearDown() override
    {
        // The hooks are global and the printer target captures this fixture, so they must be
        // cleared before the fixture is gone. The window is then destroyed before the master data
        // units are closed.
        ReportPrinterTarget() = nullptr;
        ReportPrintDialog() = nullptr;
        TfMain::BelegdruckDefault() = nullptr;
        printers.clear();
        window.reset();
        units.Close();
        ResetCurrentDatasourceType();
    }

    // Reads the builder's rows in memory, not the database. Changes written by Update are
    // therefore not visible here, and a map taken from it keeps the demo values.
    QList<QVariantMap> Rows(const std::function<bool(const QVariantMap &)> &take) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap &r : builder.Table(u"LMRechnungen"_s).Rows)
            if (take(r))
                out << r;
        return out;
    }
    // Head and split lines are in the same table: a line holds the LfdNr of its head in
    // KopfsatzLfdNr, a head holds 0 there. Passing 0 would therefore return the heads instead of
    // lines.
    QList<QVariantMap> Lines(int head) const
    {
        return Rows(
            [head](const QVariantMap &r) { return r.value(u"KopfsatzLfdNr"_s).toInt() == head; });
    }
    // The first head of the company with that currency and split lines.
    QVariantMap Head(const QString &currency) const
    {
        for (const QVariantMap &r : Rows([](const QVariantMap &r) {
                 return r.value(u"Firmennummer"_s).toInt() == kBelegFirma &&
                        r.value(u"KopfsatzLfdNr"_s).toInt() == 0;
             }))
            if (r.value(u"Waehrung"_s).toString() == currency &&
                Lines(r.value(u"LfdNr"_s).toInt()).size() > 1)
                return r;
        // This failure does not stop the test. The caller goes on with an empty map, from which
        // every value reads as 0 or as an empty text.
        ADD_FAILURE() << "no split invoice in " << currency.toStdString();
        return {};
    }

    // What a voucher's printout must hold: number, account, each line's and the total
    // gross amount in the invoice's currency.
    QStringList Expected(const QVariantMap &head) const
    {
        // The voucher number is read as a double, and the format 'f' with no decimals keeps it
        // whole. The default format would turn 1234567 into "1.23457e+06".
        QStringList texts{QString::number(head.value(u"Belegnummer"_s).toDouble(), 'f', 0),
                          KontoToStr(head.value(u"KontoNr"_s).toInt(), true)};
        // The total is added up from the lines, not taken from the head: lines of 100.00 and 19.50
        // must also show 119.50 on paper.
        double sum = 0;
        for (const QVariantMap &line : Lines(head.value(u"LfdNr"_s).toInt())) {
            texts << BelegAmount(line.value(u"FW_Betrag"_s).toDouble());
            sum += line.value(u"FW_Betrag"_s).toDouble();
        }
        texts << BelegAmount(sum);
        return texts;
    }
    // The printout of one voucher as its words.
    QStringList Printed(int lfdNr)
    {
        // The script must exist before RunBelegdruck is called, because its step works on the
        // preview while that call is still waiting for the dialog to close.
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            auto *form = qobject_cast<TfBelegdruck *>(dlg);
            EXPECT_NE(form, nullptr);
            if (form)
                form->tbPrintClick(false);
            // Rejects the dialog even when it is not the expected form; otherwise the call would
            // not return.
            dlg->reject();
        }});
        // A test may print several vouchers, and pdfs keeps growing. Only the difference shows
        // that this call produced exactly one document.
        const qsizetype before = pdfs.size();
        RunBelegdruck(window.get(), db, window->CurrentFirma(), {lfdNr});
        EXPECT_EQ(pdfs.size(), before + 1);
        if (pdfs.size() != before + 1)
            return {};
        lastText = BelegPdfText(pdfs.last());
        // Whole words make the amount checks strict: a search for "19,00" in the plain text would
        // also succeed inside "119,00", a search among the words does not.
        return lastText.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    }
    // Writes the same values to an invoice's head and to its split lines, directly in the
    // database. The builder's rows stay as they are, so expectations taken from Rows or Lines do
    // not follow the change.
    void Update(int lfdNr, const QString &set)
    {
        TQuery update(&db);
        // The arg call binds only to the last literal, so it fills both places for the number in
        // the WHERE clause and leaves the text in set untouched. Callers must pass set with its
        // own places already filled.
        update.SQL().Add(u"UPDATE  LMRechnungen SET "_s + set +
                         u" WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(lfdNr));
        // The table names are mapped in the finished SQL text, so this has to come after the text
        // is added and before it is executed.
        MapDataSetTableNames(update);
        update.ExecSQL();
    }

    // Members are destroyed in reverse order, so the window, the units and the engine go before
    // the database they work with. Keep this order when adding members.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TMasterDataUnits units;
    std::unique_ptr<TfMain> window;
    QString pdfDir;
    QStringList pdfs;
    QList<std::shared_ptr<QPrinter>> printers;
    // Kept beside the returned words for failure messages and for searches that span more than one
    // word, such as a column heading with its currency.
    QString lastText;
};

// The preview exists only while RunBelegdruck is running, so its state is copied out in the script
// step and compared afterwards. The printed text is checked last, from the PDF.
TEST_P(BelegdruckTest, SplitInvoiceShowsHeadLinesSumsAndItsRate)
{
    const QVariantMap head = Head(u"USD"_s);
    const int lfdNr = head.value(u"LfdNr"_s).toInt();
    const QList<QVariantMap> lines = Lines(lfdNr);
    QString status;
    // Starts with the value the test does not want, so the check also fails if the script step is
    // never reached.
    bool designMode = true;
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *form = qobject_cast<TfBelegdruck *>(dlg);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), u"Belegdruck"_s);
        designMode = form->Report().DesignMode();
        status = TestSupport::child<QLabel>(form, u"StatusPanel1"_s)->text();
        EXPECT_EQ(form->BaseDataSetName, u"qryBuchungen"_s);
        form->tbPrintClick(false);
        dlg->reject();
    }});
    RunBelegdruck(window.get(), db, window->CurrentFirma(), {lfdNr});
    EXPECT_EQ(script.Seen().size(), 1);
    EXPECT_FALSE(designMode);
    EXPECT_EQ(status, u"1"_s);
    // without the designer right there is nothing to save: no question
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'|').toStdString();

    ASSERT_EQ(pdfs.size(), 1);
    const QString text = BelegPdfText(pdfs[0]);
    for (const QString &expected : Expected(head))
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " not in\n"
                                             << text.toStdString();
    // The rate is decoded from the stored integer together with the gross amount in both
    // currencies. The same value must then appear on paper with four decimals and a decimal comma,
    // as "1,0856".
    const double rate =
        KursFromInt(head.value(u"Kurs"_s).toInt(), head.value(u"FW_Betrag"_s).toDouble(),
                    head.value(u"Bruttobetrag"_s).toDouble());
    EXPECT_NEAR(rate, 1.0856, 1e-9);
    for (const QString &expected :
         {u"USD"_s, u"1,0856"_s, u"Brutto USD"_s,
          BuchungsschluesselText(head.value(u"Buchungsschluessel"_s).toInt()),
          GetCompanies()->ItemOf(kBelegFirma)->Bezeichnung, u"Summe"_s,
          KontoToStr(lines[1].value(u"Gegenkonto"_s).toInt(), true)})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " not in\n"
                                             << text.toStdString();
}

// Works on the voucher's data object directly, without a preview or a printer. One object is
// opened for several invoices in turn, and the reference q stays on the same dataset throughout.
TEST_P(BelegdruckTest, LinesCarryTheirCalculatedColumns)
{
    // a line without contra account (a few demo lines lack it)
    QVariantMap withoutContra;
    for (const QVariantMap &r : Rows([](const QVariantMap &r) {
             return r.value(u"Firmennummer"_s).toInt() == kBelegFirma &&
                    r.value(u"KopfsatzLfdNr"_s).toInt() != 0 &&
                    r.value(u"Gegenkonto"_s).toInt() == 0;
         })) {
        withoutContra = r;
        break;
    }
    ASSERT_FALSE(withoutContra.isEmpty());
    const int head = withoutContra.value(u"KopfsatzLfdNr"_s).toInt();
    TBelegdruckDaten daten(db, window->CurrentFirma());
    // With no user name set, the column must fall back to "---", which is checked below.
    daten.Benutzername.clear();
    daten.Open(head);
    TMemDataSet &q = daten.qryBuchungen;
    ASSERT_EQ(q.RecordCount(), Lines(head).size());
    EXPECT_EQ(daten.qryKopfsatz.RecordCount(), 1);
    q.First();
    for (const QString &name : BelegdruckCalcFields())
        EXPECT_TRUE(q.FieldByName(name).Calculated()) << name.toStdString();
    // The checks that follow compare the current record with the chosen demo line. They mean
    // something only if that line is the invoice's first record, so this is checked before them.
    EXPECT_EQ(q.FieldByName(u"LfdNr"_s).AsInteger(), withoutContra.value(u"LfdNr"_s).toInt());
    // A contra account of 0 has no name to look up; the column shows "div" in its place.
    EXPECT_EQ(q.FieldByName(u"GegenkontoBez"_s).AsString(), u"div"_s);
    EXPECT_EQ(q.FieldByName(u"Benutzername"_s).AsString(), u"---"_s);
    // The stored tax has the opposite sign of the amount. With an amount of 119.00 and a tax of
    // -19.00, Betrag is 119.00 + (-19.00) = 100.00 and SteuerbetragMinus is 19.00.
    const double fw = withoutContra.value(u"FW_Betrag"_s).toDouble();
    const double steuer = withoutContra.value(u"Steuerbetrag"_s).toDouble();
    EXPECT_NEAR(q.FieldByName(u"Betrag"_s).AsFloat(), fw + steuer, 1e-9);
    EXPECT_NEAR(q.FieldByName(u"SteuerbetragMinus"_s).AsFloat(), -steuer, 1e-9);
    EXPECT_EQ(q.FieldByName(u"Betrag"_s).DisplayText(), BelegAmount(fw + steuer));
    EXPECT_EQ(q.FieldByName(u"Firmenbezeichnung"_s).AsString(),
              GetCompanies()->ItemOf(kBelegFirma)->Bezeichnung);
    // the stored codes as texts
    const int belegDat = withoutContra.value(u"BelegDat"_s).toInt();
    // The date is stored as a number in the form year, month, day. For 20260302 the remainder by
    // 100 gives 2, the next two digits give 3 and the division by 10000 gives 2026, padded to
    // "02.03.2026".
    EXPECT_EQ(q.FieldByName(u"BelegDat"_s).DisplayText(),
              u"%1.%2.%3"_s.arg(belegDat % 100, 2, 10, QChar(u'0'))
                  .arg(belegDat / 100 % 100, 2, 10, QChar(u'0'))
                  .arg(belegDat / 10000));
    EXPECT_EQ(q.FieldByName(u"KontoNr"_s).DisplayText(),
              KontoToStr(withoutContra.value(u"KontoNr"_s).toInt(), true));
    EXPECT_EQ(q.FieldByName(u"Buchungsschluessel"_s).DisplayText(),
              BuchungsschluesselText(withoutContra.value(u"Buchungsschluessel"_s).toInt()));
    EXPECT_EQ(q.FieldByName(u"Buchungsperiode"_s).DisplayText(),
              PeriodToStr15(withoutContra.value(u"Buchungsperiode"_s).toInt()));
    EXPECT_NEAR(q.FieldByName(u"Waehrungskurs"_s).AsFloat(),
                KursFromInt(withoutContra.value(u"Kurs"_s).toInt(), fw,
                            withoutContra.value(u"Bruttobetrag"_s).toDouble()),
                1e-9);

    // a line without cost object prints nothing there, one with prints its number
    for (q.First(); !q.Eof(); q.Next())
        for (const QString &name : {u"KST"_s, u"KTR"_s}) {
            // The field's value remains 0 for a line without a cost object; only its display text
            // is empty.
            const int nr = q.FieldByName(name).AsInteger();
            EXPECT_EQ(q.FieldByName(name).DisplayText(), nr == 0 ? QString() : QString::number(nr))
                << name.toStdString();
        }

    // the account of the line: the company's creditor with its address, or none
    const struct
    {
        int konto;
        QString name;
        QStringList address; // parts of the address text
    } accounts[] = {
        {kKnownCreditor,
         u"Schröder & Söhne Baustoffe GmbH"_s,
         {u"Mühlenweg 12"_s, u"80331 München"_s}},
        {kUnknownCreditor, u"[Konto]"_s, {u"Adresse nicht gefunden"_s}},
    };
    // Each case looks up a demo line with that account and reopens the data for its invoice. An
    // account missing from the master data must give the placeholder texts and no error.
    for (const auto &a : accounts) {
        QVariantMap line;
        for (const QVariantMap &r : Rows([&a](const QVariantMap &r) {
                 return r.value(u"Firmennummer"_s).toInt() == kBelegFirma &&
                        r.value(u"KopfsatzLfdNr"_s).toInt() != 0 &&
                        r.value(u"KontoNr"_s).toInt() == a.konto;
             })) {
            line = r;
            break;
        }
        ASSERT_FALSE(line.isEmpty()) << a.konto;
        daten.Open(line.value(u"KopfsatzLfdNr"_s).toInt());
        q.First();
        EXPECT_EQ(q.FieldByName(u"KontoBez"_s).AsString(), a.name);
        const QString address = q.FieldByName(u"Adresse"_s).AsString();
        for (const QString &part : a.address)
            EXPECT_TRUE(address.contains(part)) << address.toStdString();
    }

    // an unknown invoice: both datasets open and empty
    daten.Open(999999);
    // Being active matters as well as being empty: code that reads the fields needs an open
    // dataset even when no row was found.
    EXPECT_TRUE(daten.qryBuchungen.Active());
    EXPECT_TRUE(daten.qryBuchungen.IsEmpty());
    EXPECT_TRUE(daten.qryKopfsatz.IsEmpty());
}

// On paper each line's net amount and tax add up to its gross amount, and an invoice due at
// once ("sofort fällig", no due date of its own) is due on its voucher date.
TEST_P(BelegdruckTest, AmountsAddUpOnPaperAndAnImmediateTermIsDueOnTheVoucherDate)
{
    const QVariantMap head = Head(u"EUR"_s);
    const int lfdNr = head.value(u"LfdNr"_s).toInt();
    constexpr int kBelegDat = 20260302;
    {
        TQuery update(&db);
        // Term, due date and value date are all set to 0, which leaves the voucher date as the
        // only date to derive the due date from. The first arg fills %1, the second fills both
        // places of %2.
        update.SQL().Add(u"UPDATE  LMRechnungen SET ZahlkondSchluessel = 0, FaelligDat = 0, "
                         u"Valutadatum = 0, BelegDat = %1 WHERE LfdNr = %2 OR KopfsatzLfdNr = %2"_s
                             .arg(kBelegDat)
                             .arg(lfdNr));
        MapDataSetTableNames(update);
        update.ExecSQL();
    }
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *form = qobject_cast<TfBelegdruck *>(dlg);
        ASSERT_NE(form, nullptr);
        form->tbPrintClick(false);
        dlg->reject();
    }});
    RunBelegdruck(window.get(), db, window->CurrentFirma(), {lfdNr});
    ASSERT_EQ(pdfs.size(), 1);
    const QString text = BelegPdfText(pdfs[0]);
    const QStringList words = text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);

    double net = 0, tax = 0, gross = 0;
    for (const QVariantMap &line : Lines(lfdNr)) {
        const double brutto = line.value(u"Bruttobetrag"_s).toDouble();
        const double steuer = line.value(u"Steuerbetrag"_s).toDouble();
        // The stored tax is negative for a positive amount, so adding it gives the net: 119.00 +
        // (-19.00) = 100.00. Taking it away again must lead back to the home currency's gross,
        // which works because this invoice is in EUR.
        const double netto = line.value(u"FW_Betrag"_s).toDouble() + steuer;
        // With a tax of 0 both signs would print alike and the sign check below would prove
        // nothing.
        ASSERT_NE(steuer, 0) << "a line with tax shows the fault";
        EXPECT_NEAR(netto - steuer, brutto, 0.005);
        for (double amount : {netto, -steuer, brutto})
            EXPECT_TRUE(words.contains(BelegAmount(amount)))
                << BelegAmount(amount).toStdString() << " not in\n"
                << text.toStdString();
        EXPECT_FALSE(words.contains(BelegAmount(steuer))) << "the tax with the stored sign";
        net += netto;
        tax -= steuer;
        gross += brutto;
    }
    for (double sum : {net, tax, gross})
        EXPECT_TRUE(words.contains(BelegAmount(sum))) << BelegAmount(sum).toStdString();

    // "Belegdatum" and "Fällig am" both show the voucher date
    const QString datum =
        FormatDateTime(FormatSettings().ShortDateFormat, IntDateToDate(kBelegDat));
    // Counting is needed here: a plain search would already succeed with only one of the two dates
    // printed.
    EXPECT_EQ(words.count(datum), 2) << text.toStdString();
}

// Every amount column of the voucher is in the invoice's currency, named in its heading
// (an invoice without a currency of its own is in the company's home currency); on paper
// each line's net and tax add up to its gross, and so do the sums.
TEST_P(BelegdruckTest, EveryAmountColumnIsInTheInvoicesCurrency)
{
    const QVariantMap blank = Head(u"EUR"_s);
    // Only the database row loses its currency. The map in blank was copied before and still
    // serves for the number and the amounts.
    Update(blank.value(u"LfdNr"_s).toInt(), u"Waehrung = ' '"_s);
    const struct
    {
        QVariantMap head;
        QString currency;
    } cases[] = {
        {Head(u"USD"_s), u"USD"_s},
        {Head(u"CHF"_s), u"CHF"_s},
        {blank, GetCompanies()->ItemOf(kBelegFirma)->Hauswaehrung},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.currency.toStdString());
        const int lfdNr = c.head.value(u"LfdNr"_s).toInt();
        const QStringList words = Printed(lfdNr);
        ASSERT_FALSE(words.isEmpty());
        // Heading and currency are separate words after splitting, so the pair is looked for in
        // the unsplit text.
        for (const char16_t *heading : {u"Netto", u"Steuer", u"Brutto"})
            EXPECT_TRUE(lastText.contains(QString::fromUtf16(heading) + u' ' + c.currency))
                << lastText.toStdString();
        // Whole cents keep the sums exact, where adding doubles could drift by a fraction.
        qint64 netSum = 0, taxSum = 0, grossSum = 0; // cents
        for (const QVariantMap &line : Lines(lfdNr)) {
            // The net is derived from the rounded gross and tax, so a line always adds up: 119.00
            // and a stored tax of -19.00 give 11900, 1900 and 10000 cents.
            const qint64 gross = Round(line.value(u"FW_Betrag"_s).toDouble() * 100);
            const qint64 tax = Round(-line.value(u"Steuerbetrag"_s).toDouble() * 100);
            const qint64 net = gross - tax;
            for (qint64 amount : {net, tax, gross})
                EXPECT_TRUE(words.contains(BelegAmount(amount / 100.0)))
                    << BelegAmount(amount / 100.0).toStdString() << " not in\n"
                    << lastText.toStdString();
            netSum += net;
            taxSum += tax;
            grossSum += gross;
            // the home currency's gross is no column of its own
            const double home = line.value(u"Bruttobetrag"_s).toDouble();
            // The home amount may equal one of the three printed amounts, for example when the
            // invoice is in the home currency. It would then rightly be on paper, so the check is
            // made only where it differs from all of them.
            if (Round(home * 100) != gross && Round(home * 100) != net && Round(home * 100) != tax)
                EXPECT_FALSE(words.contains(BelegAmount(home))) << BelegAmount(home).toStdString();
        }
        EXPECT_EQ(netSum + taxSum, grossSum);
        for (qint64 sum : {netSum, taxSum, grossSum})
            EXPECT_TRUE(words.contains(BelegAmount(sum / 100.0)))
                << BelegAmount(sum / 100.0).toStdString();
    }
}

// "Fällig am" is the invoice's own due date, whatever its payment term gives; the term's
// only where the invoice stores none.
TEST_P(BelegdruckTest, TheVoucherPrintsTheStoredDueDate)
{
    const int lfdNr = Head(u"EUR"_s).value(u"LfdNr"_s).toInt();
    const auto datum = [](int intDate) {
        return FormatDateTime(FormatSettings().ShortDateFormat, IntDateToDate(intDate));
    };
    constexpr int kBelegDat = 20261002;
    Update(lfdNr, u"BelegDat = %1, Valutadatum = %1"_s.arg(kBelegDat));
    // a term of the company with days to its net due date
    const TZahlkondList *terms = CompanyLists().Zahlkond;
    int term = -1;
    for (int i = 0; terms && i < terms->Count() && term < 0; ++i) {
        const TZahlkondListItem *t = terms->Items(i);
        // The list can hold the same key more than once, for instance for other companies. Only an
        // entry that the company's own lookup leads back to is taken, because the voucher finds
        // its term by key.
        if (t->NettoTage > 0 && terms->IndexOf(kBelegFirma, t->Schluessel) == i)
            term = t->Schluessel;
    }
    ASSERT_GE(term, 0);
    // the term's own net due date, which is not the invoice's
    Update(lfdNr, u"ZahlkondSchluessel = %1, FaelligDat = 0"_s.arg(term));
    // The term's date is read from the calculated column instead of being worked out here, so the
    // test does not repeat the rule for net days.
    TBelegdruckDaten daten(db, window->CurrentFirma());
    daten.Open(lfdNr);
    daten.qryBuchungen.First();
    const TDateTime nettoDat = daten.qryBuchungen.FieldByName(u"NettoDat"_s).AsDateTime();
    ASSERT_GE(nettoDat, 1);
    const QString termDate = FormatDateTime(FormatSettings().ShortDateFormat, nettoDat);
    daten.Close();
    // Both conditions keep the cases distinguishable. If the term's date equalled the stored due
    // date or the voucher date, which is printed too, finding or missing it would say nothing.
    ASSERT_NE(termDate, datum(20261020));
    ASSERT_NE(termDate, datum(kBelegDat));

    const struct
    {
        const char *what;
        int term;
        // 0 means that the invoice stores no due date.
        int faelligDat;
        QString printed;
    } cases[] = {
        {"a due date of its own beside the term's", term, 20261020, datum(20261020)},
        {"a term the company does not know", 999, 20261115, datum(20261115)},
        {"no due date stored: the term's", term, 0, termDate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Update(lfdNr, u"ZahlkondSchluessel = %1, FaelligDat = %2"_s.arg(c.term).arg(c.faelligDat));
        const QStringList words = Printed(lfdNr);
        const qsizetype at = words.indexOf(u"Fällig"_s);
        ASSERT_GE(at, 0) << lastText.toStdString();
        EXPECT_TRUE(words.contains(c.printed)) << lastText.toStdString();
        // In the last case the term's date is the expected one, so it is excluded from this check.
        if (c.printed != termDate)
            EXPECT_FALSE(words.contains(termDate)) << lastText.toStdString();
    }
}

// A payment term prints whole, however long its name: its text wraps.
TEST_P(BelegdruckTest, ALongPaymentTermPrintsWhole)
{
    const int lfdNr = Head(u"EUR"_s).value(u"LfdNr"_s).toInt();
    TZahlkondList *terms = CompanyLists().Zahlkond;
    ASSERT_NE(terms, nullptr);
    int index = -1;
    for (int i = 0; i < terms->Count() && index < 0; ++i) {
        // Takes the first term that the company's lookup finds under its key, so that the changed
        // name is the one the voucher will show.
        if (terms->IndexOf(kBelegFirma, terms->Items(i)->Schluessel) == i)
            index = i;
    }
    ASSERT_GE(index, 0);
    TZahlkondListItem *term = terms->Items(index);
    const QString before = term->Bezeichnung;
    // The list is shared with the other tests. The guard puts the name back even when a failed
    // assertion leaves the test early.
    const auto restore = qScopeGuard([&] { term->Bezeichnung = before; });
    const QString whole = u"8 Tage 3 % Skonto, 14 Tage 2 % Skonto, 30 Tage netto"_s;
    term->Bezeichnung = whole;
    Update(lfdNr, u"ZahlkondSchluessel = %1"_s.arg(term->Schluessel));
    const QStringList words = Printed(lfdNr);
    // The term may be broken over several lines on paper. Joining the words with single spaces
    // removes the breaks, so "30 Tage" and "netto" on two lines still match.
    EXPECT_TRUE(words.join(u' ').contains(whole)) << lastText.toStdString();
}

// Without a printer the voucher print offers a PDF file named after its document: each
// voucher its own name, never the last document's; several marked vouchers one file for the
// batch, asked for once, that holds every one of them.
TEST_P(BelegdruckTest, WithoutAPrinterThePdfFileIsNamedAfterTheDocumentAndABatchAsksOnce)
{
    // The selection is handed over as a pointer, so this object must outlive its use. The guard
    // below is declared later and thus runs first, taking the pointer back before the object is
    // gone.
    TPrinterChoice none;
    SetPrinterSelection(&none);
    ReportPrinterTarget() = nullptr; // the program's printer
    const auto restore = qScopeGuard([] { SetPrinterSelection(nullptr); });
    const QString dir = TestSupport::FreshDir(u"beleg-ohne-drucker"_s);
    QList<int> lfdNrs;
    QStringList numbers;
    for (const QVariantMap &r : Rows([](const QVariantMap &r) {
             return r.value(u"Firmennummer"_s).toInt() == kBelegFirma &&
                    r.value(u"KopfsatzLfdNr"_s).toInt() == 0;
         })) {
        // Both lists are filled together, so the same index gives an invoice's LfdNr and its
        // voucher number. Their order also decides the first and last number in the batch's file
        // name.
        if (lfdNrs.size() < 3) {
            lfdNrs << r.value(u"LfdNr"_s).toInt();
            numbers << QString::number(r.value(u"Belegnummer"_s).toDouble(), 'f', 0);
        }
    }
    ASSERT_EQ(lfdNrs.size(), 3);

    // one voucher after the other from the preview
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Resetting for each voucher makes the count of one request apply to this print alone, and
        // the answer must be ready before the print asks for a file.
        Responder().Reset();
        Responder().fileAnswers = {dir + u"/einzeln%1.pdf"_s.arg(i)};
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            if (auto *form = qobject_cast<TfBelegdruck *>(dlg))
                form->tbPrintClick(false);
            dlg->reject();
        }});
        RunBelegdruck(window.get(), db, window->CurrentFirma(), {lfdNrs[i]});
        ASSERT_EQ(Responder().fileRequests.size(), 1);
        // This is the name offered by the program, not the one the answer chooses. In the second
        // round it would still show the first voucher's number if the document name were carried
        // over.
        EXPECT_EQ(Responder().fileRequests[0].fileName, u"Beleg "_s + numbers[i] + u".pdf"_s);
        EXPECT_TRUE(BelegPdfText(dir + u"/einzeln%1.pdf"_s.arg(i)).contains(numbers[i]));
    }

    // the batch: one question, one file with every voucher
    Responder().Reset();
    Responder().fileAnswers = {dir + u"/stapel.pdf"_s};
    // A script without steps: the batch must print without opening a preview.
    TestSupport::DialogScript nothing({});
    RunBelegdruck(window.get(), db, window->CurrentFirma(), lfdNrs);
    EXPECT_TRUE(nothing.Seen().isEmpty());
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    EXPECT_EQ(Responder().fileRequests[0].fileName,
              u"Belege "_s + numbers[0] + u" bis "_s + numbers[2] + u".pdf"_s);
    const QString text = BelegPdfText(dir + u"/stapel.pdf"_s);
    for (const QString &number : numbers)
        EXPECT_TRUE(text.contains(number)) << number.toStdString();
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'|').toStdString();
    EXPECT_FALSE(Printer().Printing());
}

TEST_P(BelegdruckTest, SeveralMarkedInvoicesPrintOneDocumentEachWithoutDialog)
{
    // InstallBelegdruck changes these two global settings, and TearDown does not restore them.
    // They are saved here and put back as soon as they have been checked.
    const QString reportSection = ReportProgramSection();
    const QString reportClients = ReportClientsSection();
    InstallBelegdruck();
    // the report engine's settings go to the program's sections
    EXPECT_EQ(ReportProgramSection(), LumerantSection());
    EXPECT_EQ(ReportClientsSection(), LumerantClientsSection());
    ReportProgramSection() = reportSection;
    ReportClientsSection() = reportClients;
    auto *list = window->findChild<QAbstractItemView *>(u"dblVorerfasste"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->model()->rowCount(), 3);
    list->selectionModel()->clearSelection();
    // The two rows are not adjacent, so printing the whole range between them would give three
    // documents and be noticed.
    for (int row : {0, 2})
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    TestSupport::DialogScript none({});
    window->mBelegDruckenClick();
    EXPECT_TRUE(none.Seen().isEmpty());
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'|').toStdString();
    ASSERT_EQ(pdfs.size(), 2);

    // each document is one voucher of the company: its number, account and amounts
    const QList<QVariantMap> heads = Rows([](const QVariantMap &r) {
        return r.value(u"Firmennummer"_s).toInt() == kBelegFirma &&
               r.value(u"KopfsatzLfdNr"_s).toInt() == 0;
    });
    QList<int> printed;
    for (const QString &pdf : pdfs) {
        const QString text = BelegPdfText(pdf);
        // Stays -1 when no voucher has all of its expected texts in this document. Requiring all
        // of them is needed because a single amount may occur on several vouchers.
        int found = -1;
        for (const QVariantMap &head : heads) {
            bool all = true;
            for (const QString &expected : Expected(head))
                all = all && text.contains(expected);
            if (all) {
                found = head.value(u"LfdNr"_s).toInt();
                break;
            }
        }
        EXPECT_GE(found, 0) << "no voucher matches\n" << text.toStdString();
        printed << found;
    }
    // Two documents of the same voucher would pass the checks above; the marked rows must give
    // different ones.
    EXPECT_NE(printed[0], printed[1]);
}

TEST_P(BelegdruckTest, MissingReportGivesAnEmptyView)
{
    const QVariantMap head = Head(u"EUR"_s);
    // The form is created directly instead of through RunBelegdruck, so no dialog is shown and no
    // script is needed.
    TfBelegdruck form(nullptr, u"Fehlt.mrd"_s, false, head.value(u"LfdNr"_s).toInt(), db,
                      window->CurrentFirma());
    EXPECT_EQ(form.Report().BandList().Count(), 0);
    EXPECT_FALSE(form.Report().DesignMode());
    // The data is loaded whether or not the report file is found; only the report itself is empty.
    EXPECT_EQ(form.Daten().qryBuchungen.RecordCount(),
              Lines(head.value(u"LfdNr"_s).toInt()).size());
    // Printing an empty report may still request a target, which adds a name to pdfs. What counts
    // is that no file is written and no message appears.
    form.tbPrintClick(false);
    EXPECT_TRUE(pdfs.isEmpty() || !QFile::exists(pdfs.last()));
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'|').toStdString();
}

// Each test runs once for each engine. The parameter reaches SetUp through GetParam, and the
// function below puts the engine's name in the test name instead of an index.
INSTANTIATE_TEST_SUITE_P(Engines, BelegdruckTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
