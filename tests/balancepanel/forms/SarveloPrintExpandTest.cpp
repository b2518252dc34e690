// The host's print options and expansion modes driven by the controls' names: the
// "Druckoptionen" refuse what the engine would not print, store the rest as one undo step,
// change nothing when cancelled and stop the print; a demo report printed with its single
// accounts shows them under their rows in the PDF. An account row over a small chart with
// balances expands into single accounts, into group accounts, refreshes, and expands with
// the value filter on either side, each command one undo step.

#include "SarveloHostFixture.h"
#include "SarveloReportProbes.h"
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestChange.h"
#include "foundation/uPropertyStream.h"
#include "makedemo/DemoBalanceReports.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "tests/balancepanel/TableRange.h"
#include "ui/Printer.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using namespace TestSupport;

namespace {

using SarveloProbes::pdfText;

// Opens the suite database, installs the host and writes the demo reports before each test. A test
// then creates its own window and calls openDemo, which swaps the report's range columns for
// tables with known values and clears the change flag and the undo list. From there the tests act
// through named actions and named dialog controls and read the results from the grid's settings or
// from the printed PDF.
class SarveloPrintOptionsTest : public testing::Test
{
protected:
    // The database has to be open before the companies are initialised from it. When an assertion
    // here stops the set-up, the test body is skipped, but TearDown still runs.
    void SetUp() override
    {
        // the single accounts' captions take the companies' account lengths
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no suite database";
        InitFirmen32(QString(), varFiBu, &db);
        PrepareSarveloHost();
        folder = FreshDir(u"sarveloprint"_s);
        files = DemoClient::WriteDemoBalanceReports(folder);
        // openDemo takes the report at index 1, so a short list has to stop the test here.
        ASSERT_EQ(files.size(), 3);
    }

    // A failed assertion leaves this helper and not the calling test, so the null action is never
    // triggered but the test goes on to its next line.
    void trigger(TfMainSarvelo &w, const QString &name)
    {
        auto *a = w.findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        a->trigger();
    }

    // The demo's income statement with its balance columns answering from tables: the
    // revenue accounts, one of them 0 in every column.
    void openDemo(TfMainSarvelo &w)
    {
        ASSERT_TRUE(w.FileOpen(files.at(1)));
        TBalanceGrid &grid = w.Grid();
        int columns = 0;
        // Starts at 1, leaving column 0 alone. The cast gives null for columns of other classes,
        // and those stay as they are.
        for (int c = 1; c < grid.ColCount(); ++c) {
            auto *old = qobject_cast<TColObjRange *>(grid.GetColObject(c));
            if (!old)
                continue;
            // The caption is read from the old column before SetColObject puts the table in its
            // place. Adding the column number makes the columns distinguishable: column 2 answers
            // 1202 and 302, and the print test looks for the first of these. The middle account is
            // 0 in every column, so the option against zero lines has something to drop.
            auto table = std::make_unique<TTableRange>(&grid, c);
            table->SetCaption(old->Caption());
            table->FirstAccount = 4400;
            table->Items = {{u"Erlöse Inland"_s, 1200.0 + c},
                            {u"Erlöse ruhend"_s, 0},
                            {u"Erlöse Ausland"_s, 300.0 + c}};
            grid.SetColObject(c, std::move(table));
            ++columns;
        }
        // Guards against a report without range columns, where nothing would have been replaced
        // and the later checks would say little.
        ASSERT_GE(columns, 2);
        grid.UpdateColHeaders();
        // Putting in the tables must not count as a change by the user: the tests expect Changed()
        // to be false and UndoCount() to be 0 before their first command.
        SetGridChanged(grid, false);
        grid.ClearUndo();
    }

    // The window is a local of the test body, so it is already gone when the companies are
    // released.
    void TearDown() override { DoneFirmen32(); }

    // Members are destroyed in reverse order, so the engine goes before the database it opened,
    // and the database before the builder that was passed along with it.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    QString folder;
    QStringList files;
};

using Step = DialogScript::Step;

// Types into the print options' fields and clicks OK.
Step fillAndOk(std::map<QString, QString> texts)
{
    // The texts are captured by value because the step runs after this function has returned. The
    // map hands them out in key order, not in the order written at the call, so edMarginBottom is
    // typed before edMarginLeft.
    return [texts](QDialog *d) {
        for (const auto &[name, text] : texts)
            typeInto(d, name, text);
        click(d, u"btOK"_s);
    };
}

} // namespace

// Works on the dialog directly instead of through the menu action, so that the paper size can be
// fixed. Each case gets a new dialog on the same grid, and the checks after the loop show that
// none of the refusals left a trace there.
TEST_F(SarveloPrintOptionsTest, RefusalsNameTheFieldAndKeepTheDialogOpen)
{
    TfMainSarvelo w;
    openDemo(w);
    TBalanceGrid &grid = w.Grid();
    // The scale cases lie outside 50 to 200, one of them by just 1. In the pair cases each margin
    // is acceptable alone and the sum is refused: 90 + 80 = 170 exceeds 210 - 50 = 160, and 150 +
    // 100 = 250 exceeds 297 - 50 = 247. The focus then goes to the second margin of the pair.
    const struct
    {
        std::map<QString, QString> texts;
        QString field; // the control that gets the focus
        QString message;
    } cases[] = {
        {{{u"edScale"_s, u"groß"_s}}, u"edScale"_s, u"Maßstab: \"groß\" ist keine ganze Zahl."_s},
        {{{u"edScale"_s, u"300"_s}},
         u"edScale"_s,
         u"Maßstab: 300 % liegt nicht zwischen 50 und 200 %."_s},
        {{{u"edScale"_s, u"49"_s}},
         u"edScale"_s,
         u"Maßstab: 49 % liegt nicht zwischen 50 und 200 %."_s},
        {{{u"edMarginLeft"_s, u"9"_s}},
         u"edMarginLeft"_s,
         u"Seitenrand links: mindestens 10 mm (eingegeben: 9 mm)."_s},
        {{{u"edMarginTop"_s, u"1,5"_s}},
         u"edMarginTop"_s,
         u"Seitenrand oben: \"1,5\" ist keine ganze Zahl."_s},
        {{{u"edMarginBottom"_s, u""_s}},
         u"edMarginBottom"_s,
         u"Seitenrand unten: \"\" ist keine ganze Zahl."_s},
        {{{u"edMarginLeft"_s, u"90"_s}, {u"edMarginRight"_s, u"80"_s}},
         u"edMarginRight"_s,
         u"Seitenränder links und rechts: zusammen höchstens 160 mm, damit auf dem Papier (210 "
         u"mm breit) 50 mm zum Drucken bleiben."_s},
        {{{u"edMarginTop"_s, u"150"_s}, {u"edMarginBottom"_s, u"100"_s}},
         u"edMarginBottom"_s,
         u"Seitenränder oben und unten: zusammen höchstens 247 mm, damit auf dem Papier (297 "
         u"mm hoch) 50 mm zum Drucken bleiben."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Empties the recorded messages, so the count of 1 below belongs to this case alone.
        Responder().Reset();
        TfBalancePrintOptions dialog(grid, &w);
        // The expected messages name 210 and 297 mm, so the paper must not depend on the printer
        // set up on the machine.
        dialog.SetPaperMM(QSizeF(210, 297));
        const ModalRun run = runModal(dialog, [&](QDialog &d) {
            // QApplication reports a focus widget only for the active window, so without this the
            // focus check could see null.
            QApplication::setActiveWindow(&d);
            fillAndOk(c.texts)(&d);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(QApplication::focusWidget(), d.findChild<QWidget *>(c.field));
        });
        EXPECT_TRUE(run.openAfterSteps);
        // Has to stop the test when no message came, because the next lines read element 0.
        ASSERT_EQ(Responder().messages.size(), 1);
        EXPECT_EQ(Responder().messages.at(0).text, c.message);
        EXPECT_EQ(Responder().messages.at(0).type, mtError);
    }
    // nothing reached the report
    EXPECT_DOUBLE_EQ(grid.Settings().PrintScale, 1.0);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[0], 10);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[3], 10);
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(grid.UndoCount(), 0);
}

// Two runs of the same dialog, first cancelled and then confirmed. The confirmed run relies on the
// cancelled one having left the report's defaults in place, since it begins by checking that the
// dialog shows them.
TEST_F(SarveloPrintOptionsTest, OkStoresEverySettingAsOneUndoStepAndCancelChangesNothing)
{
    TfMainSarvelo w;
    openDemo(w);
    TBalanceGrid &grid = w.Grid();
    ASSERT_NE(w.findChild<QAction *>(u"acPrintOptions"_s), nullptr);

    // cancelled: every field changed, nothing taken
    {
        // The script must exist before the action is triggered, because the dialog is worked while
        // trigger() is still running. The block ends its life before the next script is set up.
        DialogScript script({[](QDialog *d) {
            child<QCheckBox>(d, u"cbPrintAccounts"_s)->setChecked(true);
            choose(child<QComboBox>(d, u"cbPrintLevel"_s), 2);
            typeInto(d, u"edScale"_s, u"80"_s);
            child<QCheckBox>(d, u"cbShowFilename"_s)->setChecked(true);
            typeInto(d, u"edMarginLeft"_s, u"20"_s);
            click(d, u"btCancel"_s);
        }});
        trigger(w, u"acPrintOptions"_s);
        // Comparing the whole list also shows that no second dialog was opened.
        EXPECT_EQ(script.Seen(), QStringList{u"TfBalancePrintOptions"_s});
    }
    EXPECT_FALSE(grid.PrintAccounts());
    // -1 is the value for printing every level; the next run sees it in the dialog as "alle
    // Ebenen".
    EXPECT_EQ(grid.Settings().PrintLevel, -1);
    EXPECT_DOUBLE_EQ(grid.Settings().PrintScale, 1.0);
    EXPECT_FALSE(grid.Settings().ShowFilename);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[0], 10);
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(grid.UndoCount(), 0);

    // the dialog shows the report's values; the zero lines go with the single accounts
    {
        DialogScript script({[](QDialog *d) {
            // The dialog works in percent and the settings in a factor, so the stored 1.0 appears
            // as 100.
            EXPECT_EQ(child<QLineEdit>(d, u"edScale"_s)->text(), u"100"_s);
            EXPECT_EQ(child<QLineEdit>(d, u"edMarginTop"_s)->text(), u"10"_s);
            EXPECT_EQ(child<QComboBox>(d, u"cbPrintLevel"_s)->currentText(), u"alle Ebenen"_s);
            EXPECT_TRUE(child<QCheckBox>(d, u"cbShowDate"_s)->isChecked());
            EXPECT_TRUE(child<QCheckBox>(d, u"cbShowPage"_s)->isChecked());
            auto *noZero = child<QCheckBox>(d, u"cbPrintNoZero"_s);
            // The box for zero lines can be used once the single accounts are switched on, so the
            // order of the clicks matters here.
            EXPECT_FALSE(noZero->isEnabled());
            child<QCheckBox>(d, u"cbPrintAccounts"_s)->setChecked(true);
            EXPECT_TRUE(noZero->isEnabled());
            noZero->setChecked(true);
            choose(child<QComboBox>(d, u"cbPrintLevel"_s), 2); // "bis Ebene 1"
            child<QCheckBox>(d, u"cbShowDate"_s)->setChecked(false);
            child<QCheckBox>(d, u"cbShowFilename"_s)->setChecked(true);
            // The scale is typed with blanks around it and must still be accepted as 80, which is
            // stored as 0.8. The four margins differ from one another so that a mix-up between the
            // sides would show.
            fillAndOk({{u"edScale"_s, u" 80 "_s},
                       {u"edMarginLeft"_s, u"20"_s},
                       {u"edMarginTop"_s, u"15"_s},
                       {u"edMarginRight"_s, u"12"_s},
                       {u"edMarginBottom"_s, u"25"_s}})(d);
        }});
        trigger(w, u"acPrintOptions"_s);
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    EXPECT_TRUE(grid.PrintAccounts());
    EXPECT_TRUE(grid.PrintNoZero());
    // Entry 2 of the list stores level 1, so the index in the list and the stored level are not
    // the same number.
    EXPECT_EQ(grid.Settings().PrintLevel, 1);
    EXPECT_DOUBLE_EQ(grid.Settings().PrintScale, 0.8);
    EXPECT_FALSE(grid.Settings().ShowDate);
    EXPECT_TRUE(grid.Settings().ShowFilename);
    EXPECT_TRUE(grid.Settings().ShowPage);
    // The margins are kept in the order left, top, right, bottom: 20, 15, 12, 25.
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[0], 20);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[1], 15);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[2], 12);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[3], 25);
    EXPECT_TRUE(grid.Changed());
    // All the fields changed in one dialog count as a single step, which is what lets the one undo
    // below take them back together.
    EXPECT_EQ(grid.UndoCount(), 1);

    // one step back restores every stored setting at once
    trigger(w, u"acUndo"_s);
    EXPECT_EQ(grid.Settings().PrintLevel, -1);
    EXPECT_DOUBLE_EQ(grid.Settings().PrintScale, 1.0);
    EXPECT_TRUE(grid.Settings().ShowDate);
    EXPECT_FALSE(grid.Settings().ShowFilename);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[0], 10);
    EXPECT_DOUBLE_EQ(grid.Settings().Margins[3], 10);
    EXPECT_EQ(grid.UndoCount(), 0);
}

// Three prints of one report in a row: options cancelled, single accounts on, single accounts off.
// The runs build on each other, since the options confirmed in one are what the next dialog starts
// from.
TEST_F(SarveloPrintOptionsTest, TheDemoPrintsWithItsSingleAccountsAndACancelPrintsNothing)
{
    TfMainSarvelo w;
    openDemo(w);
    TBalanceGrid &grid = w.Grid();
    const QString pdf = QDir(folder).absoluteFilePath(u"GuV.pdf"_s);
    // Printing into a file lets the test tell from its existence whether anything was printed, and
    // search its text afterwards.
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(pdf);

    // the report's columns answer from tables and are not computed: printed as it is ("Nein"
    // to the question whether to compute it first)
    const auto printAsIs = [&] {
        // The answer has to be queued before the trigger because the question comes up while the
        // action runs. The message is then taken off the list, so a later check for an empty list
        // means that nothing else was reported.
        Responder().answers << mrNo;
        trigger(w, u"acPrint"_s);
        ASSERT_FALSE(Responder().messages.isEmpty());
        EXPECT_TRUE(Responder().messages.takeFirst().text.startsWith(
            u"Drucken: Der Bericht ist nicht neu berechnet"_s));
    };

    // the options cancelled: no printer asked for, nothing printed
    Responder().printerAnswers << true;
    {
        DialogScript script({[](QDialog *d) {
            child<QCheckBox>(d, u"cbPrintAccounts"_s)->setChecked(true);
            click(d, u"btCancel"_s);
        }});
        printAsIs();
        EXPECT_EQ(script.Seen(), QStringList{u"TfBalancePrintOptions"_s});
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // The prepared answer is still unused. The next run consumes it, which is why that run queues
    // none of its own.
    EXPECT_EQ(Responder().printerAnswers.size(), 1) << "the printer was not asked for";
    EXPECT_FALSE(grid.PrintAccounts());

    // with the single accounts, without the lines that are 0 everywhere
    {
        // Both options are set in the print dialog itself, so the same OK that stores them also
        // lets the print go ahead.
        DialogScript script({[](QDialog *d) {
            child<QCheckBox>(d, u"cbPrintAccounts"_s)->setChecked(true);
            child<QCheckBox>(d, u"cbPrintNoZero"_s)->setChecked(true);
            click(d, u"btOK"_s);
        }});
        printAsIs();
    }
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = pdfText(pdf);
    // every account row is followed by its single accounts, before the next row
    int accountRows = 0;
    // Marks where the previous row's block ended. If a row had been printed without its accounts,
    // the search would find those of the following row, and that row's caption would then no
    // longer turn up behind this position.
    int at = 0;
    for (int r = 1; r < grid.RowCount(); ++r) {
        const TRowObject *row = grid.GetRowObject(r);
        // Rows of other types have no single accounts, and an empty caption could not be located
        // in the text.
        if (!row || row->PanelType() != ptAccount || row->Caption().isEmpty())
            continue;
        SCOPED_TRACE(row->Caption().toStdString());
        const int caption = text.indexOf(row->Caption(), at);
        ASSERT_GE(caption, 0) << text.toStdString();
        const int inland = text.indexOf(u"Erlöse Inland"_s, caption);
        const int abroad = text.indexOf(u"Erlöse Ausland"_s, caption);
        // Also fails when the text is missing, since indexOf then gives -1.
        ASSERT_GT(inland, caption) << text.toStdString();
        ASSERT_GT(abroad, inland) << text.toStdString();
        at = abroad;
        ++accountRows;
    }
    // Keeps the loop from passing merely because every row was skipped.
    EXPECT_GE(accountRows, 2);
    // This account is 0 in every column, so the option has to remove its line everywhere.
    EXPECT_FALSE(text.contains(u"Erlöse ruhend"_s)) << text.toStdString();
    // the single accounts' values
    EXPECT_TRUE(text.contains(Format(u"%.2n"_s, {1202.0}))) << text.toStdString();

    // without the option the single accounts are gone again
    QFile::remove(pdf);
    // The earlier answer was used up by the second run. The old file is removed first, so finding
    // one afterwards proves that this run printed it.
    Responder().printerAnswers << true;
    {
        DialogScript script({[](QDialog *d) {
            // Has to be switched off explicitly because the previous OK stored it as on.
            child<QCheckBox>(d, u"cbPrintAccounts"_s)->setChecked(false);
            click(d, u"btOK"_s);
        }});
        printAsIs();
    }
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_FALSE(pdfText(pdf).contains(u"Erlöse Inland"_s));
}

// ---- expansion modes -------------------------------------------------------------------------

namespace {

// A data column that answers every row from a table: the sum over the row's ranges of the
// balances of their accounts. Registered, so that it comes back from an undo snapshot.
class TBalanceTable : public TColObject
{
    Q_OBJECT

public:
    TBalanceTable(TBalanceGrid *Grid, int Column) : TColObject(Grid, Column) {}
    bool DataColumn() const override { return true; }
    void GetValue(TRowObject *Row, QString &Text) override
    {
        // Both ends of a range are included. An account that lies in two ranges of the row is
        // added twice, and a row without ranges gives 0.
        double sum = 0;
        for (int i = 0; i < Row->AccountList().Count(); ++i) {
            const TAccountListItem *range = Row->AccountList().Items(i);
            for (const auto &[account, value] : Balances)
                if (account >= range->AccountFrom && account <= range->AccountTo)
                    sum += value;
        }
        Text = FormatRounded(sum);
    }
    // Shared by all instances, so a column rebuilt by undo answers from the same balances and a
    // test can change one without looking up the column. It outlives a test, so SetUp assigns it
    // anew.
    static inline std::map<int, double> Balances;
};

// The same number stands in brackets in the account row's range text in SetUp.
constexpr int Company = 1;

// Puts one account into the global ledger cache, which takes over the item. The group number
// decides which accounts are gathered into one row when a row is expanded by group.
void addLedgerAccount(int account, int group, const QString &name)
{
    auto item = std::make_unique<TKontenListItem>();
    item->Firmennummer = quint16(Company);
    item->Kontonummer = account;
    item->KonzernKontoNr = group;
    item->Bezeichnung = name;
    SachkontenCache().Add(std::move(item));
    // The company bounds are set with each add, and company 1 lies between 0 and 999.
    SachkontenCache().FirmennummerVon = 0;
    SachkontenCache().FirmennummerBis = 999;
}

// The host over a sheet of a caption column and a balance column, with one account row over
// the cash and bank accounts of a small chart: three cash accounts of one group account,
// one bank account of another, balances 500, 0, 40 and 2500.
class SarveloExpandTest : public testing::Test
{
protected:
    // The order counts: the database is opened before the companies are read, and the caches are
    // filled before any command can expand a row. Clearing the undo list and the change flag comes
    // after the sheet is built, so the tests count from 0.
    void SetUp() override
    {
        PrepareSarveloHost();
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no suite database";
        InitFirmen32(QString(), varFiBu, &db);
        SachkontenCache().Clear();
        addLedgerAccount(1000, 500, u"Kasse"_s);
        addLedgerAccount(1010, 500, u"Kasse Filiale"_s);
        addLedgerAccount(1020, 500, u"Kasse Lager"_s);
        addLedgerAccount(1200, 600, u"Bank"_s);
        auto designation = std::make_unique<TBezeichListItem>();
        // The key for group account 500 is made from ten times its number, 5000. Group 600 gets no
        // designation on purpose, and its row later shows "nicht gefunden".
        designation->Bez = TBezeichList::KeyText(500 * 10);
        designation->Bezeichnung = u"Barmittel"_s;
        KonzernKontoBezList().Add(std::move(designation));

        w = std::make_unique<TfMainSarvelo>();
        TBalanceGrid &g = w->Grid();
        // Index 0 is left unfilled in both directions, so 4 and 3 give the data rows 1 to 3 and
        // the columns 1 and 2.
        g.SetRowCount(4);
        g.SetColCount(3);
        g.SetColObject(1, std::make_unique<TColObjHeadline>(&g, 1));
        // The factory receives the owner and the column index and passes them to the constructor,
        // so a restored column sits in the same grid at the same place.
        RegisterComponentClass(
            TBalanceTable::staticMetaObject, [](QObject *Owner, int Index) -> QObject * {
                return new TBalanceTable(qobject_cast<TBalanceGrid *>(Owner), Index);
            });
        // Assigns the whole map, which also drops the balance for account 1030 that one of the
        // tests adds.
        TBalanceTable::Balances = {{1000, 500}, {1010, 0}, {1020, 40}, {1200, 2500}};
        g.SetColObject(2, std::make_unique<TBalanceTable>(&g, 2));
        // The range 1000 - 1999 covers all four accounts and also the one added later. The
        // constant rows on either side make it visible whether generated rows land above or below
        // the account row.
        const struct
        {
            TRowType type;
            QString caption;
            QString accounts;
        } rows[] = {{ptConst, u"Aktiva"_s, QString()},
                    {ptAccount, u"Liquide Mittel"_s, u"[1] 1000 - 1999; "_s},
                    {ptConst, u"Ende"_s, QString()}};
        for (int r = 1; r <= 3; ++r) {
            auto row = std::make_unique<TRowObject>(&g);
            row->SetPanelType(rows[r - 1].type);
            row->SetCaption(rows[r - 1].caption);
            row->SetAccounts(rows[r - 1].accounts);
            g.SetRowObject(r, std::move(row));
        }
        // A borrowed pointer: the grid owns the row, and it goes stale as soon as undo replaces
        // the row objects.
        parent = g.GetRowObject(2);
        g.SetSingleLineDown(true);
        g.ClearUndo();
        SetGridChanged(g, false);
        w->View()->Refresh();
    }

    // The window goes first, while the caches and companies its grid may use are still there. The
    // caches are global and would otherwise carry their accounts into the next test.
    void TearDown() override
    {
        w.reset();
        SachkontenCache().Clear();
        KonzernKontoBezList().Clear();
        DoneFirmen32();
    }

    TBalanceGrid &grid() { return w->Grid(); }

    // Looks up the account row before the command to make it current, and again afterwards,
    // because its object may have been replaced and its index may have moved. The null check in
    // between protects the call to TheRow().
    void trigger(const QString &name)
    {
        auto *a = w->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        // the account row is current
        findParent();
        ASSERT_NE(parent, nullptr);
        grid().SetRow(parent->TheRow());
        a->trigger();
        // (undo replaces the row objects)
        findParent();
    }

    // Finds the row by its caption, as neither pointer nor index survives every command. Without a
    // match parent stays null; if several rows matched, the last would win.
    void findParent()
    {
        parent = nullptr;
        for (int r = 1; r < grid().RowCount(); ++r)
            if (grid().GetRowObject(r)->Caption() == u"Liquide Mittel"_s)
                parent = grid().GetRowObject(r);
    }

    // The generated rows next to the parent as "first account:value", in grid order.
    QStringList singleRows()
    {
        // One entry per generated row, with the accounts joined by a plus sign: a group row over
        // 1000, 1010 and 1020 with the balances 500, 0 and 40 reads "1000+1010+1020:540".
        QStringList list;
        for (int r = 1; r < grid().RowCount(); ++r) {
            const TRowObject *row = grid().GetRowObject(r);
            if (!row || !IsGeneratedRowType(row->PanelType()))
                continue;
            QStringList accounts;
            // Keeps the last eight digits of the number, so 1000 stays 1000.
            for (int i = 0; i < row->AccountList().Count(); ++i)
                accounts << QString::number(row->AccountList().Items(i)->AccountFrom % 100000000);
            // The column comes first here: 2 is the balance column.
            list << accounts.join(u'+') + u":"_s + QString::number(grid().GetCellValue(2, r));
        }
        return list;
    }

    // The captions of the rows in grid order.
    QStringList captions()
    {
        QStringList list;
        // Takes what follows the last " - " in the caption; a caption without that separator comes
        // back whole.
        for (int r = 1; r < grid().RowCount(); ++r)
            list << grid().GetRowObject(r)->Caption().section(u" - "_s, -1);
        return list;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    std::unique_ptr<TfMainSarvelo> w;
    TRowObject *parent = nullptr;
};

} // namespace

// Runs the commands in a chain on one sheet, each starting from the state the previous one left,
// so the expected undo count carries over from step to step.
TEST_F(SarveloExpandTest, SingleAndGroupAccountsRefreshAndCollapseEachOneUndoStep)
{
    for (const QString &name : {u"acExpand"_s, u"acExpandGroup"_s, u"acExpandOptions"_s,
                                u"acExpandRefresh"_s, u"acCollapse"_s})
        EXPECT_NE(w->findChild<QAction *>(name), nullptr) << name.toStdString();

    // mode 1: one row per account below the row, computed at once
    trigger(u"acExpand"_s);
    EXPECT_EQ(singleRows(),
              (QStringList{u"1000:500"_s, u"1010:0"_s, u"1020:40"_s, u"1200:2500"_s}));
    EXPECT_EQ(captions(), (QStringList{u"Aktiva"_s, u"Liquide Mittel"_s, u"Kasse"_s,
                                       u"Kasse Filiale"_s, u"Kasse Lager"_s, u"Bank"_s, u"Ende"_s}))
        << "in the order of the accounts below the row";
    // The expanded row changes from an account row to a sum row; collapsing turns it back.
    EXPECT_EQ(parent->PanelType(), ptSum);
    EXPECT_EQ(parent->ExpandedInt(), 1);
    EXPECT_EQ(grid().UndoCount(), 1);
    EXPECT_EQ(grid().Row(), parent->TheRow());

    // mode 2 on the expanded row: one row per group account instead
    trigger(u"acExpandGroup"_s);
    // The three cash accounts share group 500 and add up to 500 + 0 + 40 = 540; the bank account
    // is alone in group 600.
    EXPECT_EQ(singleRows(), (QStringList{u"1000+1010+1020:540"_s, u"1200:2500"_s}));
    // Skips "Aktiva" and the expanded row itself, leaving the two generated rows.
    EXPECT_EQ(captions().mid(2, 2), (QStringList{u"Barmittel"_s, u"nicht gefunden"_s}));
    EXPECT_EQ(parent->ExpandedInt(), 2);
    EXPECT_EQ(grid().UndoCount(), 2);

    // a new account and a changed balance: the refresh takes both
    addLedgerAccount(1030, 500, u"Kasse Messe"_s);
    TBalanceTable::Balances[1030] = 7;
    trigger(u"acExpandRefresh"_s);
    // The row now covers account 1030 too: 540 + 7 = 547.
    EXPECT_EQ(singleRows(), (QStringList{u"1000+1010+1020+1030:547"_s, u"1200:2500"_s}));
    EXPECT_EQ(grid().UndoCount(), 3);

    // one step back is the whole refresh, the next the whole change of mode
    trigger(u"acUndo"_s);
    // The balance of 7 is still in the table, but the restored row no longer lists account 1030,
    // so it is back to 540.
    EXPECT_EQ(singleRows(), (QStringList{u"1000+1010+1020:540"_s, u"1200:2500"_s}));
    trigger(u"acUndo"_s);
    EXPECT_EQ(singleRows().size(), 4);
    EXPECT_EQ(grid().GetRowObject(2)->ExpandedInt(), 1);

    trigger(u"acCollapse"_s);
    EXPECT_TRUE(singleRows().isEmpty());
    EXPECT_EQ(grid().RowCount(), 4);
    EXPECT_EQ(grid().GetRowObject(2)->PanelType(), ptAccount);
    // Two undos brought the count from 3 down to 1, and collapsing adds one step.
    EXPECT_EQ(grid().UndoCount(), 2);
}

// Every case starts from the collapsed account row and ends with an undo back to it, so the cases
// do not depend on each other.
TEST_F(SarveloExpandTest, TheOptionsFilterTheValuesAndPlaceTheRowsOnEitherSide)
{
    // The limits are typed in German notation: "1.000" is a thousand, so 2500 alone passes, and
    // "40,5" lets 0 and 40 through. In the group case the zero account is filtered out before
    // grouping, which is why the row lists 1000+1020 without 1010.
    const struct
    {
        int filter;
        QString limit;
        bool below;
        bool group;
        QStringList rows;
    } cases[] = {
        {slfNone,
         QString(),
         true,
         false,
         {u"1000:500"_s, u"1010:0"_s, u"1020:40"_s, u"1200:2500"_s}},
        {slfNotZero, QString(), true, false, {u"1000:500"_s, u"1020:40"_s, u"1200:2500"_s}},
        {slfGreaterThan, u"1.000"_s, false, false, {u"1200:2500"_s}},
        {slfGreaterThan, u"500"_s, true, false, {u"1200:2500"_s}}, // exactly the limit: out
        {slfLessThan, u"40,5"_s, false, false, {u"1010:0"_s, u"1020:40"_s}},
        {slfNotZero, QString(), false, true, {u"1000+1020:540"_s, u"1200:2500"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(u"Filter %1, Grenze %2, %3"_s.arg(c.filter)
                         .arg(c.limit)
                         .arg(c.below ? u"unten"_s : u"oben"_s)
                         .toStdString());
        const int undo = grid().UndoCount();
        {
            DialogScript script({[&c](QDialog *d) {
                click(d, c.group ? u"rbGroup"_s : u"rbSingle"_s);
                // The filter constant is also the index of its entry in the list.
                choose(child<QComboBox>(d, u"cbFilter"_s), c.filter);
                auto *limit = child<QLineEdit>(d, u"edLimit"_s);
                // Checked after the filter is chosen, since that choice decides whether a limit
                // can be entered. An empty limit in the table marks the filters that take none.
                EXPECT_EQ(limit->isEnabled(), !c.limit.isEmpty());
                if (!c.limit.isEmpty())
                    typeInto(limit, c.limit);
                click(d, c.below ? u"rbBelow"_s : u"rbAbove"_s);
                click(d, u"btOK"_s);
            }});
            trigger(u"acExpandOptions"_s);
            EXPECT_EQ(script.Seen(), QStringList{u"TfExpandOptions"_s});
        }
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u'\n').toStdString();
        EXPECT_EQ(singleRows(), c.rows);
        EXPECT_EQ(grid().Settings().SingleLineFilter, c.filter);
        EXPECT_EQ(grid().SingleLineDown(), c.below);
        // the single rows stand on the side asked for
        const int first = parent->TheRow() + (c.below ? 1 : -int(c.rows.size()));
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_TRUE(IsGeneratedRowType(grid().GetRowObject(first + i)->PanelType())) << i;
        // Counted relative to the value before the command, so the check does not rely on what
        // earlier cases left in the list.
        EXPECT_EQ(grid().UndoCount(), undo + 1) << "the settings and the expansion: one step";
        // back to the plain row for the next case
        trigger(u"acUndo"_s);
        EXPECT_TRUE(singleRows().isEmpty());
        ASSERT_NE(parent, nullptr);
        ASSERT_EQ(parent->PanelType(), ptAccount);
    }
}

// Refusal and cancel happen within one opening of the dialog. The second part then confirms
// unchanged settings on a row that cannot be expanded.
TEST_F(SarveloExpandTest, ALimitThatIsNoNumberIsRefusedAndCancelChangesNothing)
{
    {
        DialogScript script({[](QDialog *d) {
            // Needed for the focus check below, as the application has no focus widget without an
            // active window.
            QApplication::setActiveWindow(d);
            choose(child<QComboBox>(d, u"cbFilter"_s), slfGreaterThan);
            typeInto(d, u"edLimit"_s, u"viel"_s);
            click(d, u"btOK"_s);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), d->findChild<QWidget *>(u"edLimit"_s));
            // The refused dialog is still open, and it has to be closed for the triggered action
            // to return.
            click(d, u"btCancel"_s);
        }});
        trigger(u"acExpandOptions"_s);
    }
    // The one message is the refusal; cancelling adds none.
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_EQ(Responder().messages.at(0).text, u"Grenzwert: \"viel\" ist keine Zahl."_s);
    EXPECT_EQ(grid().Settings().SingleLineFilter, slfNone);
    EXPECT_TRUE(singleRows().isEmpty());
    EXPECT_EQ(grid().UndoCount(), 0);
    EXPECT_FALSE(grid().Changed());

    // OK with the settings as they are on a row that is no account row: no step
    grid().SetRow(1);
    {
        DialogScript script({[](QDialog *d) { click(d, u"btOK"_s); }});
        // Triggered directly because the helper would first make the account row current again,
        // and this case needs row 1.
        w->findChild<QAction *>(u"acExpandOptions"_s)->trigger();
    }
    EXPECT_TRUE(singleRows().isEmpty());
    // Neither the settings nor the rows changed, so confirming must not leave an empty step in the
    // undo list.
    EXPECT_EQ(grid().UndoCount(), 0);
}

#include "SarveloPrintExpandTest.moc"
