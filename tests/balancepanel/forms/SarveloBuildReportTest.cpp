// The balance host on the demo client with its database, driven by the controls' names as a
// user would: a new cost-type row picks a cost centre through the master data's picker, and
// a new plan column lists the client's plans. A new report is built from nothing with every
// row and column kind through the host's menus and dialogs, computed, checked against the
// client's balances read by a query of the test's own, printed to PDF, exported as text and
// as a workbook, saved and opened again.

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/uSarveloPickers.h"
#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/DemoClientCopy.h"
#include "common/DialogDriver.h"
#include "common/LibreOfficeReadBack.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestHost.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "makedemo/DemoClient.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "masterdata/uBalancePanelDefs.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"
#include "ui/DBListViewPreload.h"
#include "ui/PdfText.h"
#include "ui/Printer.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMetaEnum>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using namespace TestSupport;

namespace {

using Step = DialogScript::Step;

// The demo client is made once for the suite (it costs seconds under the sanitizers); each
// test opens its database through a hand-over file, as every test starts as a fresh program.
class SarveloDemoTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root = FreshDir(u"sarvelobuild"_s);
        DemoClient::TOptions options;
        options.PrivateOdbc = false;
        options.Invoices = {{1, 1}};
        options.Reports = false;
        QString error;
        made = TestSupport::MakeDemoClient(root, options, &error);
        ASSERT_TRUE(made) << error.toStdString();
    }

    void SetUp() override
    {
        ASSERT_TRUE(made);
        const QString cfg = root + u"/Sarvelo.CFG"_s;
        WriteFile(cfg, "p010=ADMIN\r\np001=1\r\np011=1\r\n");
        QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
        RegisterBalancePanelClasses();
        InitBalancePanel();
        client = std::make_unique<TSarveloClient>();
        DemoClient::StartSarvelo(root, {cfg});
        ASSERT_TRUE(client->Connect()) << client->Reason().toStdString();
        Responder().Reset();
        InstallBalancePanelForms();
        InstallBalancePrinting();
        InstallSarveloPickers();
    }

    void TearDown() override
    {
        UninstallSarveloPickers();
        client.reset();
        SetCurrentUser(nullptr);
        ResetKardoCFG();
        ResetRegistry();
    }

    // Triggers the host's action by name, the dialogs it opens driven by the steps.
    QStringList trigger(TfMainSarvelo &w, const QString &name, QList<Step> steps)
    {
        auto *action = w.findChild<QAction *>(name);
        EXPECT_NE(action, nullptr) << name.toStdString();
        if (!action)
            return {};
        DialogScript script(std::move(steps));
        action->trigger();
        return script.Seen();
    }

    static int Year() { return QDate::currentDate().year(); }

    static inline QString root;
    static inline bool made = false;
    std::unique_ptr<TSarveloClient> client;
};

// The first cost centre (record kind 1) the engine's cache holds.
const TKSTListItem *firstCostCentre()
{
    const TKSTList &cache = CostObjectCache();
    for (int i = 0; i < cache.Count(); ++i)
        if (cache.Items(i)->Satzart == 1)
            return cache.Items(i);
    return nullptr;
}

// Opens the cost-centre picker of the row dialog and picks the cost centre; returns the
// dialogs that opened.
QStringList pickCostCentre(QDialog *d, int kst)
{
    DialogScript picker({[kst](QDialog *p) {
        auto *list = qobject_cast<TfKontenselektion *>(p);
        ASSERT_NE(list, nullptr);
        list->SetKontoNr(kst);
        list->dblDataKey_Enter();
    }});
    click(d, u"sbSelectKST"_s);
    return picker.Seen();
}

TEST_F(SarveloDemoTest, TheRowDialogPicksACostCentreAndThePlanDialogListsTheClientsPlans)
{
    TfMainSarvelo w;
    w.show();
    const TKSTListItem *centre = firstCostCentre();
    ASSERT_NE(centre, nullptr) << "the demo's cost centres are in the engine's cache";

    // a cost-type row: the picker button shows and its choice lands in the field
    bool pickerShown = false;
    QString picked, named;
    const QStringList seen =
        trigger(w, u"acInsertRow_ptKOA"_s, {[&](QDialog *d) {
                    auto *button = child<QToolButton>(d, u"sbSelectKST"_s);
                    pickerShown = button && button->isVisible();
                    EXPECT_EQ(pickCostCentre(d, centre->KST), QStringList{u"TfKSTKTRSelektion"_s});
                    picked = child<QLineEdit>(d, u"edKST"_s)->text();
                    named = child<QPushButton>(d, u"pnlKST"_s)->text();
                    click(d, u"btOK"_s);
                }});
    EXPECT_EQ(seen, QStringList{u"TfRowObjKOA"_s});
    EXPECT_TRUE(pickerShown);
    EXPECT_EQ(picked, RangeAccountText(centre->KST));
    EXPECT_EQ(named.trimmed(), centre->Bezeichnung);
    TRowObject *row = w.Grid().GetRowObject(w.Grid().Row());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->PanelType(), ptKOA);
    EXPECT_EQ(row->Accounts2(), picked);

    // a plan column: the combo lists the plans of the client's database
    TResultList plans;
    uSarveloVarG::GetPlan(plans);
    ASSERT_GT(plans.Count(), 0);
    QStringList expected;
    for (int i = 0; i < plans.Count(); ++i)
        expected << plans.Items(i)->AccountName();
    EXPECT_TRUE(expected.contains(u"Budget %1"_s.arg(Year())))
        << expected.join(u", "_s).toStdString();
    QStringList listed;
    trigger(w, u"acInsertColumn_TColObjPlan"_s, {[&](QDialog *d) {
                listed = entries(child<QComboBox>(d, u"cbPlan"_s));
                d->reject();
            }});
    EXPECT_EQ(listed, expected);

    // without the installation the button is hidden and the list empty
    UninstallSarveloPickers();
    trigger(w, u"acEditRow"_s, {[&](QDialog *d) {
                EXPECT_FALSE(child<QToolButton>(d, u"sbSelectKST"_s)->isVisible());
                d->reject();
            }});
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// The pickers and the account fields of the host on the demo client: the cost-centre picker
// of a cost-type row shows the client's cost centres and prints them, and the range entry
// names what a typed number reads as from the client's accounts, cost centres and value
// lines ("8000" is 800.0).
TEST_F(SarveloDemoTest, ThePickerShowsTheClientsCostCentresAndTheFieldsNameWhatTheyRead)
{
    TfMainSarvelo w;
    w.show();
    const TKSTListItem *centre = firstCostCentre();
    ASSERT_NE(centre, nullptr);
    int rows = 0;
    QString firstPrinted, lastPrinted;
    std::vector<PdfText::Word> words;
    trigger(w, u"acInsertRow_ptKOA"_s, {[&](QDialog *d) {
                DialogScript picker({[&](QDialog *p) {
                    auto *list = child<TDBListViewPreload>(p, u"dblData"_s);
                    ASSERT_NE(list, nullptr);
                    rows = list->ItemsCount();
                    ASSERT_GT(rows, 0);
                    const int konto = list->ColumnFromCaption(u"Konto"_s);
                    ASSERT_GE(konto, 0);
                    firstPrinted = list->GetCellText(konto, 0);
                    lastPrinted = list->GetCellText(konto, rows - 1);
                    const QString pdf = FreshDir(u"sarvelo-picker-print"_s) + u"/picker.pdf"_s;
                    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
                    Printer().Device().setOutputFileName(pdf);
                    click(p, u"sbPrint"_s);
                    words = PdfText::pdfWords(pdf);
                    p->reject();
                }});
                click(d, u"sbSelectKST"_s);
                // the cost centre typed as users type it, its kind last
                auto *edKST = child<QLineEdit>(d, u"edKST"_s);
                typeInto(edKST, RangeAccountText(centre->KST).remove(u'.'));
                EXPECT_EQ(child<QPushButton>(d, u"pnlKST"_s)->text().trimmed(),
                          RangeAccountText(centre->KST) + u' ' + centre->Bezeichnung);
                d->reject();
            }});
    EXPECT_GT(rows, 0);
    EXPECT_FALSE(PdfText::find(words, firstPrinted).empty()) << firstPrinted.toStdString();
    EXPECT_FALSE(PdfText::find(words, lastPrinted).empty()) << lastPrinted.toStdString();

    // a ledger account of the client, typed without its point into "Konteneingabe"
    TKontenList *ledger = nullptr;
    GetSachkonten(0, 999, ledger);
    ASSERT_NE(ledger, nullptr);
    ASSERT_GT(ledger->Count(), 0);
    const TKontenListItem *account = ledger->Items(0);
    TfKonteneingabe entry(nullptr, TfKonteneingabe::ekAccounts);
    entry.show();
    typeInto(entry.Edit2, RangeAccountText(account->Kontonummer).remove(u'.'));
    EXPECT_EQ(entry.lbFromEcho->text(),
              RangeAccountText(account->Kontonummer) + u' ' + account->Bezeichnung);
    entry.reject();
}

// ---- a report built from nothing ---------------------------------------------------------

// Confirms the dialog; one that stays open (a refusal) fails the test with the messages
// shown and is cancelled, so that the walk goes on.
void confirm(QDialog *d)
{
    click(d, u"btOK"_s);
    if (d->isVisible()) {
        ADD_FAILURE() << d->metaObject()->className()
                      << " stayed open: " << Responder().Texts().join(u" | "_s).toStdString();
        d->reject();
    }
}

// A step that enters one range into a range entry dialog and confirms it.
Step enterRange(const QString &company, const QString &from, const QString &to)
{
    return [=](QDialog *entry) {
        typeInto(entry, u"Edit1"_s, company);
        typeInto(entry, u"Edit2"_s, from);
        typeInto(entry, u"Edit3"_s, to);
        confirm(entry);
    };
}

// Adds the ranges to the range list of a row or column dialog through its entry dialog.
void addRanges(QDialog *d, const QList<Step> &ranges)
{
    for (const Step &range : ranges) {
        DialogScript entry({range});
        click(d, u"sbInsert"_s);
        EXPECT_EQ(entry.Seen().size(), 1);
    }
}

// A row dialog: its caption, its ranges through the entry dialog, whatever else is set.
Step rowDialog(const QString &caption, QList<Step> ranges = {},
               std::function<void(QDialog *)> more = {})
{
    return [=](QDialog *d) {
        child<QPlainTextEdit>(d, u"Memo1"_s)->setPlainText(caption);
        addRanges(d, ranges);
        if (more)
            more(d);
        confirm(d);
    };
}

void setCombo(QDialog *d, const QString &name, const QString &text)
{
    auto *combo = child<QComboBox>(d, name);
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(text);
    if (index >= 0)
        choose(combo, index);
    else if (combo->isEditable())
        combo->setEditText(text);
    else
        ADD_FAILURE() << name.toStdString() << " offers no " << text.toStdString() << ": "
                      << entries(combo).join(u", "_s).toStdString();
}

// The company 1 (where the dialog has one) and the months of the year in a period dialog.
void yearPeriods(QDialog *d, int year)
{
    if (d->findChild<QComboBox *>(u"cbCompanyFrom"_s)) {
        setCombo(d, u"cbCompanyFrom"_s, u"1"_s);
        setCombo(d, u"cbCompanyTo"_s, u"1"_s);
    }
    setCombo(d, u"cbYearFrom"_s, QString::number(year));
    setCombo(d, u"cbMonthFrom"_s, u"1"_s);
    setCombo(d, u"cbYearTo"_s, QString::number(year));
    setCombo(d, u"cbMonthTo"_s, u"12"_s);
}

Step columnDialog(const QString &caption, std::function<void(QDialog *)> more = {})
{
    return [=](QDialog *d) {
        typeInto(d, u"Edit1"_s, caption);
        if (more)
            more(d);
        confirm(d);
    };
}

QString runTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// Whether the parts stand in the text in this order; Missing names the first that does not.
bool inOrder(const QString &text, const QStringList &parts, QString *missing)
{
    qsizetype at = 0;
    for (const QString &part : parts) {
        const qsizetype found = text.indexOf(part, at);
        if (found < 0) {
            *missing = part;
            return false;
        }
        at = found + part.size();
    }
    return true;
}

// The sum the query gives, read by the test itself and not through the engine.
double queryTotal(TDatabase &db, const QString &sql)
{
    TQuery q(&db);
    q.SQL().Add(sql);
    q.Open();
    const double total = q.Eof() ? 0.0 : q.Fields(0).AsFloat();
    q.Close();
    return total;
}

// What the user reads of the sheet: every row's kind, caption and range and the cells'
// texts; a caption column shows the rows' captions (drawn from the rows, whatever its cells
// hold after a calculation).
QStringList sheetTexts(TBalanceGrid &g)
{
    QStringList lines;
    for (int r = 0; r < g.RowCount(); ++r) {
        QString line;
        if (const TRowObject *row = g.GetRowObject(r))
            line = u"%1 %2 %3|"_s.arg(int(row->PanelType())).arg(row->Caption(), row->Accounts());
        for (int c = 1; c < g.ColCount(); ++c)
            line += (r > 0 && qobject_cast<TColObjHeadline *>(g.GetColObject(c)) ? u"-"_s
                                                                                 : g.Cells(c, r)) +
                    u'|';
        lines << line;
    }
    for (int c = 1; c < g.ColCount(); ++c)
        if (const TColObject *column = g.GetColObject(c))
            lines << u"%1 %2 %3"_s.arg(QString::fromLatin1(column->metaObject()->className()),
                                       column->Caption(), column->ColumnName());
    return lines;
}

// The sheets read the same, line for line; the lines that differ are named.
void expectSameSheet(const QStringList &actual, const QStringList &expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < qMin(actual.size(), expected.size()); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "line " << i;
}

TEST_F(SarveloDemoTest, ANewReportWithEveryRowAndColumnKindComputesPrintsExportsAndReopens)
{
    TfMainSarvelo w;
    w.resize(1200, 800);
    w.show();
    TBalanceGrid &grid = w.Grid();
    const int year = Year();
    const QString plan = u"Budget %1"_s.arg(year);
    const QString folder = FreshDir(u"sarvelobuild-files"_s);
    ASSERT_EQ(grid.RowCount(), 2) << "a new report";

    // ---- columns: the caption column is there; every other kind follows it
    grid.SetCol(1);
    grid.SetRow(1);
    EXPECT_EQ(trigger(w, u"acEditColumn"_s, {columnDialog(u"Bezeichnung"_s)}),
              QStringList{u"TfColObjHeadline"_s});
    const struct
    {
        QString className, dialog;
        Step step;
    } columns[] = {
        {u"TColObjRange"_s, u"TfColObjRange"_s,
         columnDialog(u"Ist %1"_s.arg(year), [=](QDialog *d) { yearPeriods(d, year); })},
        {u"TColObjPlan"_s, u"TfColObjPlan"_s,
         columnDialog(u"Plan %1"_s.arg(year),
                      [=](QDialog *d) {
                          yearPeriods(d, year);
                          setCombo(d, u"cbPlan"_s, plan);
                      })},
        {u"TColObjCalc"_s, u"TfColObjCalcTriv"_s,
         columnDialog(u"Abweichung"_s,
                      [=](QDialog *d) {
                          setCombo(d, u"cbVal1"_s, u"Ist %1"_s.arg(year));
                          setCombo(d, u"cbVal2"_s, u"Plan %1"_s.arg(year));
                      })},
        {u"TColObjCalc2"_s, u"TfColObjCalc"_s,
         columnDialog(u"Ist halbiert"_s,
                      [](QDialog *d) {
                          child<QPlainTextEdit>(d, u"memFunc"_s)->setPlainText(u"{C1}/2"_s);
                      })},
        {u"TColObjPercent"_s, u"TfColObjPercent"_s,
         columnDialog(u"% vom Ist"_s, [](QDialog *d) { setCombo(d, u"cbVal1"_s, u"C1"_s); })},
        {u"TColObjManual"_s, u"TfColObjManual"_s, columnDialog(u"Notiz"_s)},
        {u"TColObjHeadline"_s, u"TfColObjHeadline"_s, columnDialog(u"Konto"_s)},
        {u"TColObjLine"_s, QString(), {}},
        {u"TColObjFF"_s, QString(), {}},
        // the cost centres of company 1 (record kind 1) over the value-line rows
        {u"TColObjKST"_s, u"TfColObjKST"_s,
         columnDialog(u"Kostenstellen"_s,
                      [=](QDialog *d) {
                          yearPeriods(d, year);
                          addRanges(d, {enterRange(u"1"_s, u"1000.1"_s, u"2000.1"_s)});
                      })},
        // the value line material over the cost-centre rows
        {u"TColObjWZ"_s, u"TfColObjWZ"_s,
         columnDialog(u"Material"_s,
                      [=](QDialog *d) {
                          yearPeriods(d, year);
                          addRanges(d, {enterRange(u"1"_s, u"100.0"_s, QString())});
                      })},
    };
    for (const auto &c : columns) {
        SCOPED_TRACE(c.className.toStdString());
        const int before = grid.ColCount();
        const QStringList seen = trigger(w, u"acInsertColumn_"_s + c.className,
                                         c.step ? QList<Step>{c.step} : QList<Step>{});
        EXPECT_EQ(seen, c.dialog.isEmpty() ? QStringList() : QStringList{c.dialog});
        ASSERT_EQ(grid.ColCount(), before + 1);
        ASSERT_NE(grid.GetColObject(grid.Col()), nullptr);
        EXPECT_EQ(QString::fromLatin1(grid.GetColObject(grid.Col())->metaObject()->className()),
                  c.className);
    }
    const auto columnOf = [&](const QString &caption) {
        for (int c = 1; c < grid.ColCount(); ++c)
            if (grid.GetColObject(c) && grid.GetColObject(c)->Caption() == caption)
                return c;
        ADD_FAILURE() << "no column " << caption.toStdString();
        return 1;
    };
    const int cActual = columnOf(u"Ist %1"_s.arg(year));
    const int cPlan = columnOf(u"Plan %1"_s.arg(year));
    EXPECT_EQ(grid.GetColObject(cActual)->ColumnName(), u"C1"_s);

    // ---- rows of every kind a user places, in a sensible order
    grid.SetCol(1);
    QString revenueName;
    const struct
    {
        TRowType kind;
        QString dialog, caption;
        Step step;
    } rows[] = {
        {ptColHeader, u"TfRowObjCaption"_s, QString(), rowDialog(QString())},
        {ptCenter, u"TfRowObjText"_s, u"Neuer Bericht"_s, rowDialog(u"Neuer Bericht"_s)},
        {ptLeftPage, u"TfRowObjText"_s, u"Links auf der Seite"_s,
         rowDialog(u"Links auf der Seite"_s)},
        {ptRightPage, u"TfRowObjText"_s, u"Rechts auf der Seite"_s,
         rowDialog(u"Rechts auf der Seite"_s)},
        {ptCenterCol, u"TfRowObjText"_s, u"Mitte der Spalten"_s, rowDialog(u"Mitte der Spalten"_s)},
        {ptLeft, u"TfRowObjText"_s, u"Erfolg"_s, rowDialog(u"Erfolg"_s)},
        // the record kind stands behind the point: general-ledger accounts (0)
        {ptAccount, u"TfRowObjAccounts"_s, u"Umsatzerlöse"_s,
         rowDialog(u"Umsatzerlöse"_s, {enterRange(u"1"_s, u"8000.0"_s, u"8999.0"_s)})},
        {ptAccount, u"TfRowObjAccounts"_s, u"Materialaufwand"_s,
         rowDialog(u"Materialaufwand"_s, {enterRange(u"1"_s, u"3000.0"_s, u"3999.0"_s)})},
        {ptSum, u"TfRowObjSum"_s, u"Summe Erfolg"_s,
         rowDialog(u"Summe Erfolg"_s, {},
                   [](QDialog *d) { child<QCheckBox>(d, u"cbSumSameLevel"_s)->setChecked(true); })},
        {ptCalc, u"TfRowObjCalc"_s, u"Umsatz doppelt"_s, {}},
        {ptManual, u"TfRowObjManual"_s, u"Manuelle Werte"_s, rowDialog(u"Manuelle Werte"_s)},
        {ptConst, u"TfRowObjText"_s, u"Konstante"_s, rowDialog(u"Konstante"_s)},
        {ptSpace, QString(), QString(), {}},
        {ptRight, u"TfRowObjText"_s, u"Bilanz"_s, rowDialog(u"Bilanz"_s)},
        {ptCapital, u"TfRowObjAccounts"_s, u"Eigenkapital"_s,
         rowDialog(u"Eigenkapital"_s, {enterRange(u"1"_s, u"800.0"_s, u"899.0"_s)})},
        {ptLoss, u"TfRowObjSaldo"_s, u"Jahresüberschuss"_s, rowDialog(u"Jahresüberschuss"_s)},
        {ptCapitalLoss, u"TfRowObjSaldo"_s, u"Fehlbetrag"_s, rowDialog(u"Fehlbetrag"_s)},
        {ptFF, QString(), QString(), {}},
        // cost centres carry their record kind 1
        {ptKST, u"TfRowObjKST"_s, u"Kostenstellen"_s,
         rowDialog(u"Kostenstellen"_s, {enterRange(u"1"_s, u"1000.1"_s, u"2000.1"_s)})},
        {ptWZ, u"TfRowObjWZ"_s, u"Wertzeile Material"_s,
         rowDialog(u"Wertzeile Material"_s, {enterRange(u"1"_s, u"100.0"_s, QString())})},
        {ptKOA, u"TfRowObjKOA"_s, u"Material Kostenstelle"_s,
         rowDialog(u"Material Kostenstelle"_s, {enterRange(u"1"_s, u"100.0"_s, QString())},
                   [](QDialog *d) {
                       const TKSTListItem *centre = firstCostCentre();
                       ASSERT_NE(centre, nullptr);
                       pickCostCentre(d, centre->KST);
                   })},
        {ptPersStat, u"TfRowObjPersStat"_s, u"Personal"_s, rowDialog(u"Personal"_s)},
    };
    QSet<int> kinds;
    for (const auto &r : rows) {
        SCOPED_TRACE(RowTypeShortName(r.kind).toStdString());
        kinds.insert(r.kind);
        Step step = r.step;
        if (r.kind == ptCalc)
            step = rowDialog(r.caption, {}, [&](QDialog *d) {
                child<QPlainTextEdit>(d, u"memFunc"_s)->setPlainText(u"{%1}*2"_s.arg(revenueName));
            });
        const int before = grid.RowCount();
        const QStringList seen =
            trigger(w,
                    u"acInsertRow_"_s +
                        QString::fromLatin1(QMetaEnum::fromType<TRowType>().valueToKey(r.kind)),
                    step ? QList<Step>{step} : QList<Step>{});
        EXPECT_EQ(seen, r.dialog.isEmpty() ? QStringList() : QStringList{r.dialog});
        ASSERT_EQ(grid.RowCount(), before + 1);
        TRowObject *row = grid.GetRowObject(grid.Row());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->PanelType(), r.kind);
        if (!r.caption.isEmpty()) {
            EXPECT_EQ(row->Caption(), r.caption);
        }
        if (r.caption == u"Umsatzerlöse"_s)
            revenueName = row->PanelName();
    }
    EXPECT_EQ(kinds.size(), 21) << "every kind the menu offers";
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    const auto rowOf = [&](const QString &caption) {
        for (int r = 1; r < grid.RowCount(); ++r)
            if (grid.GetRowObject(r) && grid.GetRowObject(r)->Caption() == caption)
                return r;
        ADD_FAILURE() << "no row " << caption.toStdString();
        return 1;
    };
    // the ranges as they are stored: company, first and last number with the record kind
    EXPECT_TRUE(grid.GetRowObject(rowOf(u"Umsatzerlöse"_s))
                    ->Accounts()
                    .contains(u"[1] \u00b18000 - 8999"_s))
        << grid.GetRowObject(rowOf(u"Umsatzerlöse"_s))->Accounts().toStdString();
    EXPECT_TRUE(grid.GetRowObject(rowOf(u"Kostenstellen"_s))
                    ->Accounts()
                    .contains(u"[1] \u00b1100001000 - 100002000"_s))
        << grid.GetRowObject(rowOf(u"Kostenstellen"_s))->Accounts().toStdString();

    // ---- computed by F9: the account rows are the client's balances
    trigger(w, u"acRecalculate"_s, {}); // F9
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    const auto value = [&](int c, const QString &caption) {
        const TCellObject *cell = grid.GetCellObject(c, rowOf(caption));
        return cell && cell->HasValue ? cell->Value : NAN;
    };
    for (int c = 2; c < grid.ColCount(); ++c)
        for (int r = 1; r < grid.RowCount(); ++r)
            EXPECT_EQ(grid.GetCellObject(c, r)->ErrorCode, 0) << "column " << c << " row " << r;
    TDatabase &db = *client->Database();
    // the client's tables under the names of its kind of database (the file-based kinds
    // keep the short names, and their periods carry the period kind as a last digit)
    const TDatasourceType kind = CurrentDatasourceType();
    const bool shortNames =
        kind == dtISAM || kind == dtISAMp || kind == dtTransoft || kind == dtTransoftServer;
    const int first = year * 100 + 1;
    const int last = year * 100 + 12;
    const auto balances = [&](int from, int to) {
        return queryTotal(
            db,
            shortNames
                ? u"SELECT SUM(SOLL_ANFANGS_SALDO) + SUM(HABEN_SALDO) FROM FBSAP "
                  u"WHERE FIRMENNUMMER = 1 AND KONTO_NR BETWEEN %1 AND %2 "
                  u"AND BUCHUNGSPERIODE BETWEEN %3 AND %4 AND BUCHUNGSPERIODE - BUCHUNGSPERIODE / 10 * 10 <> 0"_s
                      .arg(from)
                      .arg(to)
                      .arg(first * 10)
                      .arg(last * 10 + 9)
                : u"SELECT SUM(Soll_Anfangs_Saldo) + SUM(Haben_Saldo) FROM Periodensaldo "
                  u"WHERE Firmennummer = 1 AND Konto_SA = '0' AND Konto_Nr BETWEEN %1 AND %2 "
                  u"AND Buch_Periode BETWEEN %3 AND %4 AND Buch_Periode_Art <> 0"_s.arg(from)
                      .arg(to)
                      .arg(first)
                      .arg(last));
    };
    const double revenue = balances(8000, 8999);
    const double material = balances(3000, 3999);
    ASSERT_LT(revenue, 0) << "the demo's revenues stand on the credit side";
    ASSERT_GT(material, 0);
    EXPECT_NEAR(value(cActual, u"Umsatzerlöse"_s), revenue, 0.005);
    EXPECT_NEAR(value(cActual, u"Materialaufwand"_s), material, 0.005);
    EXPECT_NEAR(value(cActual, u"Summe Erfolg"_s), revenue + material, 0.005);
    EXPECT_NEAR(value(cActual, u"Umsatz doppelt"_s), 2 * revenue, 0.005);
    const double planned = queryTotal(
        db,
        shortNames
            ? u"SELECT SUM(SOLL_SALDO) + SUM(HABEN_SALDO) FROM FBPSA WHERE FIRMENNUMMER = 1 "
              u"AND BEZEICHNUNG = '%1' AND POSITION_KONTO BETWEEN 8000 AND 8999 "
              u"AND PLAN_PERIODE BETWEEN %2 AND %3"_s.arg(plan)
                  .arg(first * 10)
                  .arg(last * 10 + 9)
            : u"SELECT SUM(Soll_Saldo) + SUM(Haben_Saldo) FROM Plansaldo WHERE Firmennummer = 1 "
              u"AND Bezeichnung = '%1' AND Position_Konto BETWEEN 8000 AND 8999 "
              u"AND Plan_Periode BETWEEN %2 AND %3"_s.arg(plan)
                  .arg(first)
                  .arg(last));
    ASSERT_NE(planned, 0);
    EXPECT_NEAR(value(cPlan, u"Umsatzerlöse"_s), planned, 0.005);
    EXPECT_NEAR(value(columnOf(u"Abweichung"_s), u"Umsatzerlöse"_s), revenue - planned, 0.005);
    EXPECT_NEAR(value(columnOf(u"Ist halbiert"_s), u"Umsatzerlöse"_s), revenue / 2, 0.005);
    // the cost centres' material and the material by cost centres
    const double centresMaterial = value(columnOf(u"Material"_s), u"Kostenstellen"_s);
    EXPECT_GT(centresMaterial, 0);
    EXPECT_NEAR(value(columnOf(u"Kostenstellen"_s), u"Wertzeile Material"_s), centresMaterial,
                0.005);

    // ---- printed to PDF: a sound file with the rows in order and the footers
    const QString pdf = QDir(folder).absoluteFilePath(u"Neu.pdf"_s);
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(pdf);
    Responder().printerAnswers << true;
    trigger(w, u"acPrint"_s, {[](QDialog *d) { click(d, u"btOK"_s); }});
    ASSERT_TRUE(QFile::exists(pdf));
    int exitCode = -1;
    const QString check = runTool(u"qpdf"_s, {u"--check"_s, pdf}, &exitCode);
    EXPECT_EQ(exitCode, 0) << check.toStdString();
    const QString text = runTool(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QString missing;
    EXPECT_TRUE(
        inOrder(text,
                {u"Neuer Bericht"_s, u"Links auf der Seite"_s, u"Rechts auf der Seite"_s,
                 u"Mitte der Spalten"_s, u"Erfolg"_s, u"Umsatzerlöse"_s, u"Materialaufwand"_s,
                 u"Summe Erfolg"_s, u"Umsatz doppelt"_s, u"Bilanz"_s, u"Eigenkapital"_s,
                 u"Seite 1"_s, u"Kostenstellen"_s, u"Wertzeile Material"_s,
                 u"Material Kostenstelle"_s, u"Personal"_s, u"Seite 2"_s},
                &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    EXPECT_TRUE(text.contains(Format(u"%.2n"_s, {revenue}))) << text.toStdString();

    // ---- the text export: ";" between the fields, CR LF at the ends of the lines
    const QString txt = QDir(folder).absoluteFilePath(u"Neu.txt"_s);
    Responder().fileAnswers << txt;
    trigger(w, u"acExport"_s, {});
    const QByteArray bytes = ReadFile(txt);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "every line ends in CR LF";
    const QString exported = QString::fromLatin1(bytes); // Windows-1252
    EXPECT_TRUE(inOrder(exported,
                        {u"\"Umsatzerl\u00f6se\";"_s, u"\"Summe Erfolg\";"_s,
                         u"\"Eigenkapital\";"_s, u"\"Personal\""_s},
                        &missing))
        << missing.toStdString() << "\n"
        << exported.toStdString();

    // ---- the workbook, read back as a spreadsheet program sees it
    const QString xlsx = QDir(folder).absoluteFilePath(u"Neu.xlsx"_s);
    TestHost(w.Grid()).Workbook = [&](TWorkbook &book, const QString &) { book.SaveAs(xlsx); };
    trigger(w, u"acExcel"_s, {});
    TestHost(w.Grid()).Workbook = nullptr;
    ASSERT_TRUE(QFile::exists(xlsx));
    const QString csv = QString::fromUtf8(ReadBackWithLibreOffice(xlsx));
    QStringList revenueCells;
    for (const QString &line : csv.split(u'\n'))
        if (line.startsWith(u"\"Umsatzerlöse\""_s))
            revenueCells = line.trimmed().split(u';');
    ASSERT_GT(revenueCells.size(), 3) << csv.toStdString();
    EXPECT_TRUE(revenueCells.contains(Format(u"%.2n"_s, {revenue})))
        << revenueCells.join(u';').toStdString();
    EXPECT_TRUE(inOrder(csv,
                        {u"Ist %1"_s.arg(year), u"Umsatzerlöse"_s, u"Summe Erfolg"_s,
                         u"Eigenkapital"_s, u"Personal"_s},
                        &missing))
        << missing.toStdString() << "\n"
        << csv.toStdString();
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();

    // ---- saved, emptied by Neu, opened again: the same rows, columns, texts and values
    const QStringList shown = sheetTexts(grid);
    const QString file = QDir(folder).absoluteFilePath(u"Neu.bpr"_s);
    Responder().fileAnswers << file;
    trigger(w, u"acSaveAs"_s, {});
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(grid.Changed());
    trigger(w, u"acNew"_s, {});
    EXPECT_EQ(grid.RowCount(), 2);
    Responder().fileAnswers << file;
    trigger(w, u"acOpen"_s, {});
    ASSERT_EQ(grid.FileName, file);
    expectSameSheet(sheetTexts(grid), shown);
    trigger(w, u"acRecalculate"_s, {}); // F9
    SCOPED_TRACE("computed again: the same values");
    expectSameSheet(sheetTexts(grid), shown);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

} // namespace
