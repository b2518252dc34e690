// The main window on both engines, driven offscreen: the company switch with its steps in
// order and only the two list queries, both lists with their rows, images and sums, the
// filters shared by the lists, the remark window following the list, the search, the date
// edits, the company without assignment texts or without any company, and the settings a
// closed window leaves for the next start.
#include "invoicebook/forms/uMain.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Remarks.h"
#include "invoicebook/SearchOptions.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/ufBemerkung.h"
#include "invoicebook/forms/ufSearchDlg.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

// The company switch's steps in their order, as the trace names them.
const QStringList kSteps = {
    u"Mehrwertsteuersätze einlesen"_s,
    u"Zahlungskonditionen einlesen"_s,
    u"Sachkonten einlesen"_s,
    u"Kreditoren einlesen"_s,
    u"Debitoren einlesen"_s,
    u"Kostenstellen einlesen"_s,
    u"Kostenträger einlesen"_s,
    u"Währungstabelle einlesen"_s,
    u"Buchungsgerüste einlesen"_s,
    u"Zuordnungstexte einlesen"_s,
    u"Buchungstexte einlesen"_s,
    u"Länder(Banken) einlesen"_s,
    u"Sprachen einlesen"_s,
    u"Daten in die ListViews einlesen"_s,
};

// The lower layers' traces (the queries) go to the viewer too, as in the running program.
struct QueriesTraced
{
    // Installs a process-wide handler that passes the platform layer's records on to TraceMsg. The
    // tests declare it after their TraceCapture, so it is destroyed first and no record is
    // forwarded once the capture is gone.
    QueriesTraced()
    {
        Platform::SetTraceHandler([](int kind, const QString &text, const QString &detail) {
            TraceMsg(kind, 0, text, detail);
        });
    }
    // Puts an empty handler back, so a later test does not forward its queries unasked.
    ~QueriesTraced() { Platform::SetTraceHandler({}); }
};

// The invoice list's query is known by its status range, which may stand anywhere in the traced
// text. A change of that condition's wording has to be made here too, or the tests would count no
// invoice query.
bool isInvoiceQuery(const QString &sql)
{
    return sql.contains(u"Status BETWEEN"_s);
}
bool isOpenItemQuery(const QString &sql)
{
    // (the trace keeps the beginning of a long text only)
    return sql.startsWith(u"SELECT O.Zuordnung "_s);
}

// Runs each test once per engine name given as parameter. SetUp builds a fresh database and an
// empty settings directory, and the helpers work out the expected rows from the fixture's tables
// instead of asking the program's own queries.
class MainWindowTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // A new directory per test keeps layouts, filters and dates stored by one test's window
        // out of the next test. Within one test it stays, and the restart tests rely on that.
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"mainwindow"_s));
        // GTEST_FAIL returns from SetUp. gtest then skips the test body but still runs TearDown,
        // which therefore meets a null window and units that were never opened.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        // Comes after Open because the table names depend on the kind of engine that was opened.
        UseInvoiceBookTableNames(engine.Kind);
        units = OpenMasterDataUnits(db);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.OPVerfolgung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        SetCurrentRights({berStart, berEdit, berChef});
    }
    void TearDown() override
    {
        // The window goes first, while the database and the master data units it was opened on
        // still exist.
        window.reset();
        units.Close();
        ResetCurrentDatasourceType();
    }

    // A window on the company, as the start opens it.
    TfMain &open(int firma)
    {
        // The new window is constructed before the assignment destroys the previous one. A test
        // that wants the next window to read stored settings must therefore close the old one
        // beforehand, and references to the old window or its lists are dangling after this line.
        window = std::make_unique<TfMain>(db);
        // The company has to be set before AdjustToCompany, which loads the data of whatever
        // company is current.
        window->SetCurrentFirma(GetCompanies()->ItemOf(firma));
        window->AdjustToCompany();
        return *window;
    }

    // The heads of the company the list should show with all four kinds and every text.
    std::set<int> expectedCurrent(int firma, const QString &text = {})
    {
        // Works on the fixture's rows in memory, so changes a test makes with db.Execute do not
        // show up in this result.
        std::set<int> result;
        for (const QVariantMap &r : builder.Table(u"LMRechnungen"_s).Rows) {
            // The sign of the normalised key is dropped below: 3 and -3 both pass, while 2 and 7
            // do not.
            const int key = NormalizeBuchungsschluessel(r.value(u"Buchungsschluessel"_s).toInt());
            if (r.value(u"Firmennummer"_s).toInt() == firma &&
                r.value(u"KopfsatzLfdNr"_s).toInt() == 0 &&
                r.value(u"Status"_s).toString().toInt() <= 2 && std::abs(key) >= 3 &&
                std::abs(key) <= 6 &&
                (text.isEmpty() || r.value(u"Zuordnungstext"_s).toString() == text))
                result.insert(r.value(u"LfdNr"_s).toInt());
        }
        return result;
    }

    // The fixture's invoice row of that number; nullptr when none.
    const QVariantMap *headOf(int lfdNr)
    {
        // The result points at the row inside the fixture's table and is no copy, so it holds only
        // as long as that table's rows are left alone.
        for (const QVariantMap &row : builder.Table(u"LMRechnungen"_s).Rows) {
            if (row.value(u"LfdNr"_s).toInt() == lfdNr)
                return &row;
        }
        return nullptr;
    }

    // A set forgets order and duplicates: two equal results mean the same invoices are shown, not
    // that they stand in the same order or that none is shown twice.
    static std::set<int> rowsOf(TDBListViewPreload *list)
    {
        std::set<int> result;
        for (int r = 0; r < list->ItemsCount(); ++r)
            result.insert(int(list->RowData(r)));
        return result;
    }
    // Finds an invoice's present row, or -1 when it is not listed. Tests that reload keep the
    // invoice number and look the row up again, because a row index need not survive a reload.
    static int rowOf(TDBListViewPreload *list, int lfdNr)
    {
        for (int r = 0; r < list->ItemsCount(); ++r) {
            if (list->RowData(r) == lfdNr)
                return r;
        }
        return -1;
    }
    // One text per section. The sections run parallel to the list's columns, so the index of a
    // column is also the index of its sum.
    static QStringList sumTexts(THeaderControl *header)
    {
        QStringList texts;
        for (int i = 0; i < header->SectionCount(); ++i)
            texts << header->SectionText(i);
        return texts;
    }
    // Compares the whole caption and returns the first match, or -1. Callers that index with the
    // result check it first.
    static int columnOf(TDBListViewPreload *list, const QString &caption)
    {
        for (int c = 0; c < list->ColumnCount(); ++c) {
            if (list->Column(c)->Caption() == caption)
                return c;
        }
        return -1;
    }

    // Members are destroyed in reverse order, so db and builder outlast the engine, the units and
    // the window declared below them. The seed takes today's date.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TMasterDataUnits units;
    std::unique_ptr<TfMain> window;
};

// Replays the trace of one company switch: the steps must match kSteps exactly, and each list
// query must run once, after the last step was announced. A list loaded twice or too early changes
// the recorded sequence and fails the comparison.
TEST_P(MainWindowTest, CompanySwitchLoadsInOrderAndQueriesEachListOnce)
{
    // Has to start before open(), because the switch runs inside it.
    TraceCapture trace;
    QueriesTraced queriesTraced;
    TfMain &w = open(1);
    QStringList steps;
    QStringList queries; // "OP", "RE" in the order they ran, after the last step
    bool afterSteps = false;
    for (const TraceRec::Decoded &r : trace.Records()) {
        if (r.kind == tkOpen && r.text.startsWith(u"TfMain.AdjustToCompany: "_s) &&
            r.text.endsWith(u" Firma [1]"_s)) {
            // 24 is the length of "TfMain.AdjustToCompany: " and 10 that of " Firma [1]", so
            // "TfMain.AdjustToCompany: Sachkonten einlesen Firma [1]" leaves "Sachkonten
            // einlesen".
            steps << r.text.mid(24).chopped(10);
            // Evaluated again at every step: a step traced after the last expected one would turn
            // the flag off again.
            afterSteps = steps.last() == kSteps.last();
        } else if (r.kind == tkSQLOpen) {
            QString query;
            // A query that runs before the lists' own step gets a different name, so the failure
            // message tells "too early" from "missing" or "twice".
            if (isOpenItemQuery(r.text))
                query = afterSteps ? u"OP"_s : u"OP zu früh"_s;
            else if (isInvoiceQuery(r.text))
                query = afterSteps ? u"RE"_s : u"RE zu früh"_s;
            // The queries of the single steps match neither pattern and are left out of the count.
            if (!query.isEmpty())
                queries << query;
        }
    }
    EXPECT_EQ(steps, kSteps);
    EXPECT_EQ(queries, (QStringList{u"OP"_s, u"RE"_s}));
    EXPECT_TRUE(trace.Has(tkOpen, u"TfMain.AdjustToCompany: done"_s));

    EXPECT_EQ(w.windowTitle(), u"Lumerantis - Mandant 001 - Firma 001"_s);
    EXPECT_EQ(child<QLabel>(&w, u"StatusBar1Panel0"_s)->text(), u"1"_s);
    EXPECT_EQ(child<QLabel>(&w, u"StatusBar1Panel1"_s)->text(),
              GetCompanies()->ItemOf(1)->Bezeichnung);
    // "alle" on top of the sorted texts; "_Zusatztext" chooses
    EXPECT_EQ(TestSupport::entries(w.cbBezeichner()),
              (QStringList{u"alle"_s, u"Eingangsrechnung Mat"_s, u"Fremdleistungen Subu"_s,
                           u"Rechnung prüfen"_s}));
    EXPECT_EQ(w.cbBezeichner()->currentText(), u"alle"_s);
    EXPECT_EQ(CompanyLists().Firma, 1);
    // An ordinary switch must not bring up any message.
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// Compares both lists cell by cell with the fixture for the default layout, which is why columns
// are addressed by fixed index here: 2 is the account, 3 its name, 7 the net amount of the
// invoices and the amount of the open items.
TEST_P(MainWindowTest, BothListsShowTheCompanysRowsWithImagesAndSums)
{
    TfMain &w = open(1);
    TDBListViewPreload *v = w.dblVorerfasste();
    EXPECT_EQ(rowsOf(v), expectedCurrent(1));
    // the default layout's columns
    EXPECT_EQ(v->ColumnCount(), 26);
    EXPECT_EQ(v->Column(2)->Caption(), u"Konto"_s);
    EXPECT_EQ(v->Column(7)->Caption(), u"Nettobetrag"_s);

    // status image and remark marker of each row, the account's name, the net amount as text
    double net = 0, tax = 0;
    // Counts the rows whose account has a name. Without it the comparison of the names would also
    // pass if every account were unknown and both sides were empty.
    int named = 0;
    for (int r = 0; r < v->ItemsCount(); ++r) {
        const int lfdNr = int(v->RowData(r));
        const QVariantMap *head = headOf(lfdNr);
        ASSERT_NE(head, nullptr);
        TListItem *item = v->Item(r);
        EXPECT_EQ(item->ImageIndex(), head->value(u"Status"_s).toString().toInt()) << lfdNr;
        EXPECT_EQ(item->StateIndex(), head->value(u"HatBemerkung"_s).toString().toInt()) << lfdNr;
        // The net column is expected to show the sum of these two fields, the tax amount entering
        // with the sign it is stored with.
        const double rowNet =
            head->value(u"FW_Betrag"_s).toDouble() + head->value(u"Steuerbetrag"_s).toDouble();
        EXPECT_EQ(v->GetCellText(7, r), BetragText(rowNet)) << lfdNr;
        // The lookup may give nullptr for an unknown account; the cell is then expected to be
        // empty.
        const TKontenListItem *account = FindKontoItem(1, head->value(u"KontoNr"_s).toInt(), 7);
        EXPECT_EQ(v->GetCellText(3, r), account ? account->Bezeichnung : QString()) << lfdNr;
        named += account && !account->Bezeichnung.isEmpty() ? 1 : 0;
        net += rowNet;
        tax += head->value(u"Steuerbetrag"_s).toDouble();
    }
    EXPECT_GT(named, 0);
    EXPECT_EQ(v->Column(3)->Caption(), u"KontoBez"_s);
    // the sum line: the "BETRAG" columns but not the foreign amount; the net amount and the
    // tax of invoices in several currencies have no total
    const QStringList sums = sumTexts(w.hcSumV());
    // Stops the test before the fixed indexes below could reach past the end.
    ASSERT_EQ(sums.size(), v->ColumnCount());
    EXPECT_EQ(sums[0], u"Summe:"_s);
    EXPECT_EQ(sums[7], QString()) << "of several currencies: " << net;
    EXPECT_EQ(sums[9], QString()) << "of several currencies: " << tax;
    EXPECT_EQ(sums[8], QString()) << "Betrag [FW] has no sum";
    // The account column holds numbers too, but it is no amount and gets no sum.
    EXPECT_EQ(sums[2], QString());

    // the open items: the company's six, the locked one with its image
    TDBListViewPreload *o = w.dblRech();
    ASSERT_EQ(o->ItemsCount(), 6);
    int locked = 0;
    double amount = 0;
    for (int r = 0; r < o->ItemsCount(); ++r) {
        // The two lists attach different data to their rows: an invoice row carries its number in
        // RowData, an open item row a pointer to its TOPListItem.
        const auto *op = reinterpret_cast<const TOPListItem *>(o->Item(r)->Data());
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->Firmennummer, 1);
        EXPECT_EQ(o->Item(r)->ImageIndex(), op->Locked ? 1 : 0);
        locked += op->Locked ? 1 : 0;
        amount += op->Betrag;
        EXPECT_EQ(o->GetCellText(2, r), KontoAnzeige(op->Kontonummer));
    }
    // Makes sure the image check above has met both a locked item and unlocked ones.
    EXPECT_EQ(locked, 1);
    // The open items' amount is in the home currency, so it has a total even when the items
    // themselves are in several currencies.
    EXPECT_EQ(sumTexts(w.hcSumOP())[7], BetragText(amount));
    EXPECT_EQ(sumTexts(w.hcSumOP())[0], u"Summe:"_s);
    EXPECT_EQ(o->Column(5)->Caption(), u"BelegDat"_s);
}

// A column of amounts in each row's own currency is summed only where its rows share one
// currency, and a foreign amount shows its currency; amounts of the home currency (the
// invoice's gross amount, the open item's amount) are summed as they are. Over every
// assignment text: rows of several currencies, of one foreign and of the home currency.
TEST_P(MainWindowTest, AForeignCurrencyColumnIsSummedOnlyOverOneCurrency)
{
    // Runs the same checks under four assignment texts and collects which currencies came up, so
    // the end of the test can prove that mixed and single foreign currency columns were both
    // really met.
    TfMain &w = open(1);
    const QString home = GetCompanies()->ItemOf(1)->Hauswaehrung.trimmed();
    // The expectations below leave out the currency for home amounts, so the home currency is
    // pinned before anything is derived from it.
    ASSERT_EQ(home, u"EUR"_s);
    TDBListViewPreload *v = w.dblVorerfasste();
    TDBListViewPreload *o = w.dblRech();
    // Columns are looked up by caption, and a missing one ends the test here instead of giving an
    // index of -1 later.
    const int netCol = columnOf(v, u"Nettobetrag"_s);
    const int taxCol = columnOf(v, u"Steuerbetrag"_s);
    const int grossCol = columnOf(v, u"Bruttobetrag"_s);
    const int fwCol = columnOf(o, u"Betrag [FW]"_s);
    ASSERT_GE(netCol, 0);
    ASSERT_GE(taxCol, 0);
    ASSERT_GE(grossCol, 0);
    ASSERT_GE(fwCol, 0);
    // the text of a sum over amounts by currency: none over several currencies
    const auto expectedSum = [&](const std::map<QString, double> &byCurrency) {
        // Totals of EUR 100 and USD 50 give an empty text, USD 50 alone gives the amount together
        // with its currency, and no rows at all give the text of zero.
        if (byCurrency.size() != 1)
            return byCurrency.empty() ? BetragText(0) : QString();
        return BetragMitWaehrung(BetragText(byCurrency.begin()->second), byCurrency.begin()->first,
                                 home);
    };
    std::set<QString> invoiceCurrencies, openItemCurrencies;
    std::set<QString> oneForeign;
    for (const QString &text : {u"alle"_s, u"Fremdleistungen Subunternehmer"_s,
                                u"Rechnung prüfen"_s, u"Eingangsrechnung Material"_s}) {
        SCOPED_TRACE(text.toStdString());
        // The box shows its texts cut to 20 characters: "Fremdleistungen Subunternehmer" is found
        // as "Fremdleistungen Subu". Shorter texts such as "alle" are left unchanged by the cut.
        const int index = w.cbBezeichner()->findText(text.left(20));
        ASSERT_GE(index, 0);
        w.cbBezeichner()->setCurrentIndex(index);
        // Needed on every pass, since choosing a text does not reload the lists by itself.
        w.mRefreshClick();

        std::map<QString, double> net, tax;
        double gross = 0;
        for (int r = 0; r < v->ItemsCount(); ++r) {
            const int lfdNr = int(v->RowData(r));
            const QVariantMap *head = headOf(lfdNr);
            ASSERT_NE(head, nullptr);
            QString currency = head->value(u"Waehrung"_s).toString().trimmed();
            // A row without a currency counts as home currency. Otherwise the blank would become a
            // currency of its own and make the column look mixed.
            if (currency.isEmpty())
                currency = home;
            invoiceCurrencies.insert(currency);
            const double rowNet =
                head->value(u"FW_Betrag"_s).toDouble() + head->value(u"Steuerbetrag"_s).toDouble();
            net[currency] += rowNet;
            tax[currency] += head->value(u"Steuerbetrag"_s).toDouble();
            gross += head->value(u"Bruttobetrag"_s).toDouble();
            // ShownCellText is what the user sees, with the currency added for foreign rows, while
            // GetCellText stays the bare amount.
            const QString shownNet = w.ShownCellText(v, netCol, r);
            EXPECT_EQ(shownNet,
                      currency == home ? BetragText(rowNet) : BetragText(rowNet) + u' ' + currency)
                << lfdNr;
            // The gross amount is in the home currency even in a foreign invoice's row, so nothing
            // may be added to its text.
            EXPECT_EQ(w.ShownCellText(v, grossCol, r), v->GetCellText(grossCol, r)) << lfdNr;
        }
        const QStringList vSums = sumTexts(w.hcSumV());
        EXPECT_EQ(vSums.value(netCol), expectedSum(net));
        EXPECT_EQ(vSums.value(taxCol), expectedSum(tax));
        EXPECT_EQ(vSums.value(grossCol), BetragText(gross));

        std::map<QString, double> fw;
        double amount = 0;
        for (int r = 0; r < o->ItemsCount(); ++r) {
            const auto *op = reinterpret_cast<const TOPListItem *>(o->Item(r)->Data());
            ASSERT_NE(op, nullptr);
            QString currency = op->WaehrungFW.trimmed();
            // Same rule as for the invoices: a blank currency is the home currency.
            if (currency.isEmpty())
                currency = home;
            openItemCurrencies.insert(currency);
            fw[currency] += op->BetragFW;
            amount += op->Betrag;
            EXPECT_EQ(w.ShownCellText(o, fwCol, r),
                      currency == home ? BetragText(op->BetragFW)
                                       : BetragText(op->BetragFW) + u' ' + currency);
        }
        const QStringList oSums = sumTexts(w.hcSumOP());
        EXPECT_EQ(oSums.value(fwCol), expectedSum(fw));
        EXPECT_EQ(oSums.value(7), BetragText(amount));
        // Notes the currency when all open items shown under this text share one that is not the
        // home currency.
        if (fw.size() == 1 && fw.begin()->first != home)
            oneForeign.insert(fw.begin()->first);
    }
    // the cases the fixture gives: several currencies in each list, one foreign currency
    EXPECT_GE(invoiceCurrencies.size(), 3u);
    EXPECT_GE(openItemCurrencies.size(), 3u);
    // Exactly one text setting or several may lead here, but the only currency found alone must be
    // USD. An empty set would mean that the sum with a foreign currency was never tested.
    EXPECT_EQ(oneForeign, std::set<QString>{u"USD"_s});
}

// Filters act on the next reload and not when they are changed. The test checks the rows before
// and after each refresh, first for an assignment text, then with no kind of invoice chosen.
TEST_P(MainWindowTest, KindButtonsAndAssignmentTextFilterBothListsOnReload)
{
    TfMain &w = open(1);
    TDBListViewPreload *v = w.dblVorerfasste();
    const std::set<int> all = rowsOf(v);
    // choosing an assignment text alone does not reload
    w.cbBezeichner()->setCurrentIndex(w.cbBezeichner()->findText(u"Rechnung prüfen"_s));
    EXPECT_EQ(rowsOf(v), all);
    w.mRefreshClick();
    EXPECT_EQ(rowsOf(v), expectedCurrent(1, u"Rechnung prüfen"_s));
    EXPECT_EQ(w.dblRech()->ItemsCount(), 3);
    // The choice is already stored at this point, although the window has not been closed.
    EXPECT_EQ(GetHKLocalText(LumerantSection(), u"_Zusatztext"_s, QString(), true),
              u"Rechnung prüfen"_s);

    // all four buttons up: the invoice list is emptied without a query, the open items
    // query a kind that never matches
    TraceCapture trace;
    // Started after the first refresh, so only the queries of the second one are counted.
    QueriesTraced queriesTraced;
    for (const char16_t *name : {u"sbER", u"sbEG", u"sbAR", u"sbAG"})
        child<QToolButton>(&w, QString::fromUtf16(name))->setChecked(false);
    // setChecked changes the state without sending clicked, so this covers the buttons' state
    // change and not a user's click.
    EXPECT_FALSE(rowsOf(v).empty()) << "the buttons do not reload by themselves";
    w.mRefreshClick();
    EXPECT_EQ(v->ItemsCount(), 0);
    EXPECT_EQ(w.dblRech()->ItemsCount(), 0);
    int invoiceQueries = 0;
    for (const TraceRec::Decoded &r : trace.OfKind(tkSQLOpen))
        invoiceQueries += isInvoiceQuery(r.text) ? 1 : 0;
    EXPECT_EQ(invoiceQueries, 0);
    // The emptied list shows no sum at all, not a zero amount.
    EXPECT_EQ(sumTexts(w.hcSumV()).value(7), QString());
}

// Walks one remark through typing, saving, deleting, reloading and the length limit. After each
// step the stored text and the marker in the invoice's row have to agree.
TEST_P(MainWindowTest, RemarkWindowFollowsTheListAndKeepsTheFlagInStep)
{
    TfMain &w = open(1);
    TDBListViewPreload *v = w.dblVorerfasste();
    TfBemerkung *remarks = w.fBemerkung();
    child<QToolButton>(&w, u"sbBemerkung"_s)->click();
    EXPECT_TRUE(remarks->isVisible());

    int withRemark = -1, withoutRemark = -1;
    // The conditional expression picks which variable is assigned, so each ends up with the last
    // row of its kind and stays -1 if there is none.
    for (int r = 0; r < v->ItemsCount(); ++r)
        (v->Item(r)->StateIndex() == 1 ? withRemark : withoutRemark) = r;
    ASSERT_GE(withRemark, 0);
    ASSERT_GE(withoutRemark, 0);
    // Invoice numbers are kept besides the rows, because the checks after saving and reloading
    // look the rows up anew.
    const int lfdWith = int(v->RowData(withRemark));
    const int lfdWithout = int(v->RowData(withoutRemark));

    v->SetFocusedRow(withRemark);
    EXPECT_EQ(remarks->CurrentRec(), lfdWith);
    EXPECT_TRUE(remarks->DBMemo1()->toPlainText().startsWith(u"Rückfrage bei"_s));
    // The baseline for the next check: moving to an invoice without a remark must not raise this
    // counter, which shows that the flag in the list is enough to skip the read.
    const int reads = remarks->CountGoToRec();

    // an invoice without remark: nothing read, the memo empty and locked until clicked
    v->SetFocusedRow(withoutRemark);
    EXPECT_EQ(remarks->CountGoToRec(), reads);
    EXPECT_FALSE(remarks->DBMemo1()->isEnabled());
    EXPECT_EQ(remarks->DBMemo1()->toPlainText(), QString());
    // The click goes to the window and not to the memo, since a disabled widget does not handle
    // mouse clicks.
    QTest::mouseClick(remarks, Qt::LeftButton);
    EXPECT_TRUE(remarks->DBMemo1()->isEnabled());
    QTest::keyClicks(remarks->DBMemo1(), u"Lieferschein fehlt"_s);
    // moving on saves it and sets flag and marker
    v->SetFocusedRow(withRemark);
    // A remark that was not saved turns into an empty text here and fails the comparison instead
    // of throwing.
    EXPECT_EQ(LoadRemark(db, lfdWithout).value_or(QString()), u"Lieferschein fehlt"_s);
    EXPECT_EQ(v->Item(rowOf(v, lfdWithout))->StateIndex(), 1);

    // emptying the other one deletes it
    remarks->DBMemo1()->selectAll();
    QTest::keyClick(remarks->DBMemo1(), Qt::Key_Delete);
    // Called directly because the focus does not leave the memo in this test; this handler is what
    // saves the text.
    remarks->DBMemo1Exit();
    // No value means the remark's record is gone, which is more than an empty text being stored.
    EXPECT_FALSE(LoadRemark(db, lfdWith).has_value());
    EXPECT_EQ(v->Item(rowOf(v, lfdWith))->StateIndex(), 0);

    // a reload shows the stored flags
    w.LoadPreCapturedInvoices(true);
    // The markers were set in the list before; after the reload they come from the database, so
    // this proves the flags were written as well.
    EXPECT_EQ(v->Item(rowOf(v, lfdWithout))->StateIndex(), 1);
    EXPECT_EQ(v->Item(rowOf(v, lfdWith))->StateIndex(), 0);

    // no more than the column holds can be typed
    v->SetFocusedRow(rowOf(v, lfdWithout));
    // Puts the cursor behind the present text, so the typed characters are appended and the start
    // can be checked afterwards.
    remarks->DBMemo1()->moveCursor(QTextCursor::End);
    // The memo already holds 18 characters, so typing RemarkLength more would overrun the limit by
    // 18; those last ones must be dropped.
    QTest::keyClicks(remarks->DBMemo1(), QString(RemarkLength, u'x'));
    EXPECT_EQ(remarks->DBMemo1()->toPlainText().size(), RemarkLength);
    EXPECT_TRUE(remarks->DBMemo1()->toPlainText().startsWith(u"Lieferschein fehlt"_s));
    remarks->DBMemo1Exit();
    EXPECT_EQ(LoadRemark(db, lfdWithout).value_or(QString()).size(), RemarkLength);

    // closing the window only hides it and pops the button up
    remarks->close();
    EXPECT_FALSE(remarks->isVisible());
    // The button has to follow the window, or the next click on it would switch off something that
    // is already hidden.
    EXPECT_FALSE(child<QToolButton>(&w, u"sbBemerkung"_s)->isChecked());
}

// Searches for one voucher number through the real dialog, then checks that the filter lasts for a
// single load only while the expression stays in the history.
TEST_P(MainWindowTest, SearchFiltersOnceAndKeepsItsHistory)
{
    TfMain &w = open(1);
    TDBListViewPreload *v = w.dblVorerfasste();
    const std::set<int> all = rowsOf(v);
    // one invoice's external voucher number
    const int target = *all.begin();
    QString number;
    for (const QVariantMap &r : builder.Table(u"LMRechnungen"_s).Rows) {
        if (r.value(u"LfdNr"_s).toInt() == target)
            number = r.value(u"Fremdbelegnummer"_s).toString();
    }
    // An empty number would make the search meaningless, so the fixture is checked first.
    ASSERT_FALSE(number.isEmpty());

    // The script must exist before the button is clicked, because the click does not return until
    // the dialog has been answered. A failed ASSERT inside the lambda leaves only the lambda, not
    // the test.
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *search = qobject_cast<TfSearchDlg *>(dlg);
        ASSERT_NE(search, nullptr);
        // Entered in lower case to show that the search ignores case.
        search->ComboBox1()->setEditText(number.toLower());
        // The option to search for a value is offered only for an expression that reads as a
        // number.
        EXPECT_FALSE(search->cbSearchValue()->isEnabled()) << "no number";
        search->btOKClick();
    }});
    QToolButton *find = child<QToolButton>(&w, u"sbFind"_s);
    find->click();
    // Holds only while this voucher number occurs once among the company's listed invoices.
    EXPECT_EQ(rowsOf(v), std::set<int>{target});
    EXPECT_FALSE(find->isChecked());
    EXPECT_EQ(SearchOptions().Expressions[0], number.toLower());

    // the next reload shows everything again
    child<QToolButton>(&w, u"sbRefreshHist"_s)->click();
    EXPECT_EQ(rowsOf(v), all);
}

// Covers both ways a date edit can end: an impossible date stops the reload and puts the user back
// into the field, a valid one is completed and reloads when the field is left.
TEST_P(MainWindowTest, InvalidDateKeepsTheRowsAndALeftDateReloads)
{
    TfMain &w = open(1);
    TDBListViewPreload *v = w.dblVorerfasste();
    const std::set<int> all = rowsOf(v);
    // The window is shown and made active because focusWidget() below reports nothing useful for a
    // window without focus.
    w.show();
    QApplication::setActiveWindow(&w);
    QLineEdit *von = child<QLineEdit>(&w, u"edVon"_s);
    QLineEdit *bis = child<QLineEdit>(&w, u"edBis"_s);
    // Well formed but impossible, as February has no 31st, so a check of the pattern alone would
    // let it pass.
    TestSupport::typeInto(von, u"31.02.2024"_s);
    w.sbRefreshHistClick();
    EXPECT_EQ(rowsOf(v), all);
    EXPECT_EQ(TestSupport::Responder().beeps, 1);
    EXPECT_EQ(QApplication::focusWidget(), von);
    // The whole text is selected, so the next typing replaces it.
    EXPECT_EQ(von->selectedText(), von->text());

    // a valid range: leaving the until-edit reloads
    TestSupport::typeInto(von, u"01.01.2024"_s);
    // The month is typed with one digit on purpose: leaving the field has to complete it to
    // "31.03.2024".
    TestSupport::typeInto(bis, u"31.3.2024"_s);
    TestSupport::leave(&w, u"edBis"_s);
    EXPECT_EQ(bis->text(), u"31.03.2024"_s);
    std::set<int> inRange;
    for (const QVariantMap &r : builder.Table(u"LMRechnungen"_s).Rows) {
        // The fixture stores dates as numbers in the form year, month, day: 31 March 2024 is
        // 20240331. Such numbers compare in date order, and both ends of the range count.
        const int d = r.value(u"BelegDat"_s).toInt();
        if (all.count(r.value(u"LfdNr"_s).toInt()) && d >= 20240101 && d <= 20240331)
            inRange.insert(r.value(u"LfdNr"_s).toInt());
    }
    // With no invoice in the range, an empty list would pass the comparison and prove nothing.
    EXPECT_FALSE(inRange.empty());
    EXPECT_EQ(rowsOf(v), inRange);
}

// Two poor starting points: a company whose assignment texts are missing gets one message and
// still shows its invoices, and a null company leaves an empty window from which another company
// can be chosen.
TEST_P(MainWindowTest, CompanyWithoutAssignmentTextsAndNoCompany)
{
    // Runs before the window opens, because the texts are read during the switch. The condition
    // names no company, so the texts are gone for all of them, and the column's name depends on
    // the engine.
    db.Execute(
        u"DELETE FROM "_s + builder.Table(u"Bezeichnung_FB"_s).Name(engine.Kind) + u" WHERE "_s +
        (SuiteDb::UsesShortNames(engine.Kind) ? u"ART"_s : u"Bezeichnungsart"_s) + u" = 11"_s);
    TfMain &w = open(2);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Es sind keine Zuordnungstexte für Firma 2 hinterlegt"_s});
    EXPECT_EQ(TestSupport::entries(w.cbBezeichner()), QStringList{u"alle"_s});
    // The open items stay empty without assignment texts, while the invoice list does not depend
    // on them.
    EXPECT_EQ(w.dblRech()->ItemsCount(), 0);
    EXPECT_FALSE(rowsOf(w.dblVorerfasste()).empty());

    // A null company is a valid state that AdjustToCompany has to handle, not an error.
    w.SetCurrentFirma(nullptr);
    w.AdjustToCompany();
    EXPECT_EQ(w.windowTitle(), u"Lumerantis - Mandant 001 - Firma: keine"_s);
    EXPECT_EQ(w.dblVorerfasste()->ItemsCount(), 0);
    EXPECT_EQ(child<QLabel>(&w, u"StatusBar1Panel0"_s)->text(), QString());
    for (const char16_t *name : {u"sbHist", u"sbBemerkung", u"sbFind", u"sbRefreshHist"})
        EXPECT_FALSE(child<QToolButton>(&w, QString::fromUtf16(name))->isEnabled());
    // Has to stay usable, as it is the way out of the state without a company.
    EXPECT_TRUE(child<QToolButton>(&w, u"tbFirma"_s)->isEnabled());
}

// The history is the counterpart of expectedCurrent: same company, head rows and kinds, but status
// 3 and above instead of 2 and below. The button toggles, so a second click must bring the current
// invoices back.
TEST_P(MainWindowTest, HistoryShowsTransferredAndReversedInvoices)
{
    TfMain &w = open(2);
    QToolButton *hist = child<QToolButton>(&w, u"sbHist"_s);
    hist->click();
    std::set<int> expected;
    for (const QVariantMap &r : builder.Table(u"LMRechnungen"_s).Rows) {
        const int key =
            std::abs(NormalizeBuchungsschluessel(r.value(u"Buchungsschluessel"_s).toInt()));
        if (r.value(u"Firmennummer"_s).toInt() == 2 && r.value(u"KopfsatzLfdNr"_s).toInt() == 0 &&
            r.value(u"Status"_s).toString().toInt() >= 3 && key >= 3 && key <= 6)
            expected.insert(r.value(u"LfdNr"_s).toInt());
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(rowsOf(w.dblVorerfasste()), expected);
    hist->click();
    EXPECT_EQ(rowsOf(w.dblVorerfasste()), expectedCurrent(2));
}

// Changes one setting of each sort, closes the window, and checks first the stored values and then
// a new window that reads them.
TEST_P(MainWindowTest, ClosingKeepsTheViewForTheNextStart)
{
    {
        TfMain &w = open(1);
        child<QToolButton>(&w, u"sbAR"_s)->setChecked(false);
        child<QToolButton>(&w, u"sbAG"_s)->setChecked(false);
        child<QLineEdit>(&w, u"edVon"_s)->setText(u"01.02.2024"_s);
        // The column width is followed through storing and reading back, so the same 201 appears
        // in both checks below.
        w.dblVorerfasste()->SetColumnWidth(0, 201);
        // Closing is what stores the view. The window object itself lives on until the next open()
        // replaces it.
        w.close();
    }
    const QString s = LumerantSection();
    // Two of the four kind buttons were switched off, so just the bits of the other two remain.
    EXPECT_EQ(GetHKLocalInteger(s, u"__BSselection"_s, -1, true), bfER | bfEG);
    EXPECT_EQ(GetHKLocalText(s, u"__von"_s, QString(), true), u"01.02.2024"_s);
    // The layout is stored with its control characters escaped by '|'. Unescaped it is a list
    // separated by tabs that begins with field 0 and its width of 201.
    EXPECT_TRUE(UnescapeCtrlCharsAnsi(GetHKLocal(s, u"__Felddefinition"_s, QByteArray(), true), '|')
                    .startsWith("0\t201\t"));
    EXPECT_GT(GetHKLocalInteger(s, u"__pnlOPsHeight"_s, 0, true), 0);

    TfMain &again = open(1);
    EXPECT_FALSE(child<QToolButton>(&again, u"sbAR"_s)->isChecked());
    EXPECT_TRUE(child<QToolButton>(&again, u"sbER"_s)->isChecked());
    EXPECT_EQ(child<QLineEdit>(&again, u"edVon"_s)->text(), u"01.02.2024"_s);
    EXPECT_EQ(again.dblVorerfasste()->GetColumnWidth(0), 201);
}

// What a list shows: its columns (caption and field), the texts of its rows and its sums.
struct TMainWindowListView
{
    // Each entry is the caption, a '#' and the column's Tag, so two columns with the same caption
    // but different fields do not compare equal.
    QStringList columns;
    QList<QStringList> rows;
    QStringList sums;
    // Compares all three members in order, so rows in a different sequence count as a difference
    // too.
    bool operator==(const TMainWindowListView &) const = default;
};

// Takes a copy of all texts, which lets a view be compared after its window has been destroyed.
TMainWindowListView mainWindowListView(TDBListViewPreload *list, THeaderControl *sums)
{
    TMainWindowListView v;
    for (int c = 0; c < list->ColumnCount(); ++c)
        v.columns << list->Column(c)->Caption() + u'#' + QString::number(list->Column(c)->Tag());
    for (int r = 0; r < list->ItemsCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->ColumnCount(); ++c)
            cells << list->GetCellText(c, r);
        v.rows << cells;
    }
    for (int i = 0; i < sums->SectionCount(); ++i)
        v.sums << sums->SectionText(i);
    return v;
}

// gtest finds this by its argument's type and uses it in failure messages. It prints the number of
// rows instead of their texts to keep the message readable.
void PrintTo(const TMainWindowListView &v, std::ostream *os)
{
    *os << v.columns.join(u", "_s).toStdString() << " / " << v.rows.size() << " rows / "
        << v.sums.join(u" "_s).toStdString();
}

TEST_P(MainWindowTest, RestartShowsBothListsAsBefore)
{
    // the first start has no stored layouts; the second and third read what the one
    // before stored when it closed
    TMainWindowListView invoices, openItems;
    {
        TfMain &w = open(1);
        // Both lists are sorted explicitly, so a restart that forgets the sort shows up as rows in
        // another order.
        w.dblVorerfasste()->SetSortColumn(1);
        w.dblRech()->SetSortColumn(1);
        invoices = mainWindowListView(w.dblVorerfasste(), w.hcSumV());
        openItems = mainWindowListView(w.dblRech(), w.hcSumOP());
        w.close();
    }
    // Guards the comparison: two empty views would be equal as well.
    ASSERT_EQ(openItems.rows.size(), 6);
    ASSERT_FALSE(openItems.sums.value(7).isEmpty());
    // The second start reads what the first stored, the third what the second stored. A layout
    // that changes a little with each reading and storing passes the second but is caught by the
    // third.
    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE(start);
        TfMain &w = open(1);
        EXPECT_EQ(mainWindowListView(w.dblVorerfasste(), w.hcSumV()), invoices);
        EXPECT_EQ(mainWindowListView(w.dblRech(), w.hcSumOP()), openItems);
        w.close();
    }
}

// A column sorts by what its field holds, whatever its rows show: a split booking shows
// "div" as its contra account and "div." as its cost objects, texts that read as no number;
// the accounts' texts sort otherwise than their numbers ("100000.0" < "42000.0"), and so do
// the rates ("19,0%" < "7,0%").
TEST_P(MainWindowTest, TypedColumnsSortByTheirFieldsWhateverTheRowsShow)
{
    // The number of the invoice that the update below turns into the split booking.
    int first = 0;
    {
        TfMain &w = open(1);
        ASSERT_GT(w.dblVorerfasste()->ItemsCount(), 3);
        first = int(w.dblVorerfasste()->RowData(0));
        window.reset();
    }
    const QString table = builder.Table(u"LMRechnungen"_s).Name(engine.Kind);
    const QString lfdNr = u"LfdNr = "_s + QString::number(first);
    // The chosen invoice gets 0 in both fields and shows "div"; the others get one of two values
    // by even or odd number. The values sort differently as text and as numbers: "1200" comes
    // before "900", although 1200 is the larger.
    db.Execute(u"UPDATE "_s + table + u" SET Gegenkonto = CASE WHEN "_s + lfdNr +
               u" THEN 0 WHEN LfdNr % 2 = 0 THEN 100000 ELSE 42000 END, KST = CASE WHEN "_s +
               lfdNr + u" THEN 0 WHEN LfdNr % 2 = 0 THEN 1200 ELSE 900 END"_s);
    const auto texts = [](TDBListViewPreload *list, int col) {
        QStringList result;
        for (int r = 0; r < list->ItemsCount(); ++r)
            result << list->GetCellText(col, r);
        return result;
    };
    // "100000.0": account 100000 of kind 0; "19,0%": 19
    const auto number = [](QString text) {
        // Cuts at the first dot, so "100000.0" gives 100000. "19,0%" has no dot and loses only its
        // percent sign before it is parsed.
        text = text.section(u'.', 0, 0);
        text.remove(u'%');
        return ParseFloatOrZero(text);
    };
    const auto byNumber = [&](const QString &a, const QString &b) { return number(a) < number(b); };
    const struct
    {
        const char16_t *caption;
        bool split; // one row shows "div"
    } columns[] = {{u"Gegenkonto", true}, {u"KST", true}, {u"USt %", false}};
    for (const auto &c : columns) {
        SCOPED_TRACE(QString::fromUtf16(c.caption).toStdString());
        TDBListViewPreload *v = open(1).dblVorerfasste();
        const int col = columnOf(v, QString::fromUtf16(c.caption));
        ASSERT_GE(col, 0);
        // sorted by a click, and again as the next start restores the sort
        v->SetSortColumn(col);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            // Read through window and not through v, because the second pass runs on a new window
            // and v then points into the destroyed one.
            const QStringList shown = texts(window->dblVorerfasste(), col);
            QStringList numbers = shown;
            // Matches both "div" and "div.", so one test serves the contra account and the cost
            // objects.
            numbers.removeIf([](const QString &t) { return t.startsWith(u"div"_s); });
            EXPECT_EQ(numbers.size(), shown.size() - (c.split ? 1 : 0));
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end(), byNumber))
                << shown.join(u' ').toStdString();
            // A column of equal values would count as sorted too. This demands at least two
            // different values, the larger one at the end.
            EXPECT_GT(number(numbers.value(numbers.size() - 1)), number(numbers.value(0)));
            if (start == 1) {
                // Closing stores the sort and open() reads it back; the second pass then checks
                // the order without sorting again.
                window->close();
                open(1);
            }
        }
        window.reset();
    }
}

// A stored layout that does not suit the list must be dropped as a whole, with a warning in the
// trace, and the default columns must appear as on a first start.
TEST_P(MainWindowTest, StoredLayoutThatDoesNotFitTheListGivesTheDefault)
{
    // the default view of both lists
    TMainWindowListView invoices, openItems;
    {
        TfMain &w = open(1);
        invoices = mainWindowListView(w.dblVorerfasste(), w.hcSumV());
        openItems = mainWindowListView(w.dblRech(), w.hcSumOP());
        window.reset();
    }
    // layouts as an older program stored them, or damaged: field, width, alignment, caption
    const struct
    {
        // Goes into the failure message, to tell which layout was being read.
        const char *what;
        QByteArray layout;
    } cases[] = {
        {"every column field 0", "0\t80\t0\tZuordnungstext\t0\t80\t0\tBelegNr\t-1S0S"},
        {"a field the list does not have", "1\t80\t0\tBelegNr\t999\t80\t0\tX\t-1S0S"},
        {"a negative field", "1\t80\t0\tBelegNr\t-3\t80\t0\tX\t-1S0S"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Stored in the same escaped form the window itself writes, and for both lists, so each
        // has to reject it.
        const QByteArray stored = EscapeCtrlCharsAnsi(c.layout, '|');
        SetHKLocal(LumerantSection(), u"__Felddefinition"_s, stored);
        SetHKLocal(LumerantSection(), u"__FelddefinitionOPs"_s, stored);
        TraceCapture trace;
        TfMain &w = open(1);
        EXPECT_EQ(mainWindowListView(w.dblVorerfasste(), w.hcSumV()), invoices);
        // Of the open items' rows only the number is compared, so their order is left open here.
        const TMainWindowListView ops = mainWindowListView(w.dblRech(), w.hcSumOP());
        EXPECT_EQ(ops.columns, openItems.columns);
        EXPECT_EQ(ops.rows.size(), openItems.rows.size());
        EXPECT_EQ(ops.sums, openItems.sums);
        int traced = 0;
        for (const TraceRec::Decoded &r : trace.OfKind(tkWarning))
            traced += r.text.contains(u"passt nicht"_s) ? 1 : 0;
        // One warning per list: a single one would mean that one of them took the layout over or
        // dropped it silently.
        EXPECT_EQ(traced, 2);
        window.reset();
    }
}

TEST_P(MainWindowTest, DefaultColumnsFitADateAndANineDigitAmount)
{
    TfMain &w = open(1);
    // a cell needs its text and the margins the style draws around it
    const auto fits = [](TDBListViewPreload *list, const QString &caption, const QString &text) {
        // The result is an AssertionResult, so a failure names the column with its actual and
        // needed width; a caption that is not found fails in the same way.
        const int c = columnOf(list, caption);
        if (c < 0)
            return testing::AssertionFailure() << "no column " << caption.toStdString();
        // Measured with the list's own font, plus 8 pixels for the margins.
        const int needed = list->fontMetrics().horizontalAdvance(text) + 8;
        if (list->GetColumnWidth(c) < needed)
            return testing::AssertionFailure()
                   << caption.toStdString() << ": " << list->GetColumnWidth(c) << " < " << needed;
        return testing::AssertionSuccess();
    };
    const QString date = u"28.12.2024"_s;
    // Nine digits before the decimals and a minus sign, the longest amount the default widths have
    // to hold.
    const QString amount = BetragText(-888888888.88);
    for (const char16_t *caption : {u"Netto Fällig", u"Skonto Fällig"})
        EXPECT_TRUE(fits(w.dblVorerfasste(), QString::fromUtf16(caption), date));
    for (const char16_t *caption :
         {u"Nettobetrag", u"Betrag [FW]", u"Steuerbetrag", u"Skontobetrag", u"Bruttobetrag"})
        EXPECT_TRUE(fits(w.dblVorerfasste(), QString::fromUtf16(caption), amount));
    // the open items' headings are the list's own on both engines
    for (const char16_t *caption : {u"BelegDat", u"NettoDat"})
        EXPECT_TRUE(fits(w.dblRech(), QString::fromUtf16(caption), date));
    EXPECT_TRUE(fits(w.dblRech(), u"Betrag"_s, amount));
}

// Opens the menu by mouse event and by keyboard and compares the visible entries, which depend on
// the list and on whether a row is selected.
TEST_P(MainWindowTest, BothListsOpenTheWindowsMenuByRightClickAndShiftF10)
{
    TfMain &w = open(1);
    w.show();
    QApplication::setActiveWindow(&w);
    // the menu that is open now, closed again
    const auto openMenu = []() -> QStringList {
        // Works because the menu opens without waiting for a choice; a menu that ran its own event
        // loop would keep the test from getting here.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return {};
        QStringList shown;
        for (QAction *a : menu->actions()) {
            // Hidden entries and separators are skipped, and a disabled entry is marked with "
            // (aus)", so one text list covers visibility, state and order.
            if (a->isVisible() && !a->isSeparator())
                shown << a->text() + (a->isEnabled() ? QString() : u" (aus)"_s);
        }
        // Closed at once, so the next check cannot pick up this menu again.
        menu->close();
        return shown;
    };
    const QString firma = u"&Firma setzen"_s;
    const QString felder = u"Felder einstellen"_s;
    const struct
    {
        TDBListViewPreload *list;
        QStringList none;     // nothing selected
        QStringList selected; // row 0 selected
    } lists[] = {
        {w.dblVorerfasste(),
         {u"&Beleg drucken (aus)"_s, firma, felder},
         {u"&Rechnungen als geprüft markieren"_s, u"Rechnung in die &Historie schieben"_s,
          u"&Beleg drucken"_s, firma, felder}},
        {w.dblRech(),
         {firma, felder},
         {u"&Sperrvermerk setzen"_s, u"Sperrvermerk &entfernen"_s,
          u"&Rechnungen als geprüft markieren"_s, firma, felder}},
    };
    for (const auto &l : lists) {
        TDBListViewPreload *list = l.list;
        SCOPED_TRACE(list->objectName().toStdString());
        // The right click below aims at row 1, so there must be at least two rows.
        ASSERT_GT(list->ItemsCount(), 1);
        list->setFocus();
        list->ClearSelection();
        const QPoint onRow = list->visualRect(list->model()->index(1, 0)).center();
        // a right click as the window system delivers it to the rows' area
        QContextMenuEvent click(QContextMenuEvent::Mouse, onRow,
                                list->viewport()->mapToGlobal(onRow));
        QApplication::sendEvent(list->viewport(), &click);
        // The event is sent without a mouse press before it, so the row under the pointer is not
        // selected and the menu is still the one for no selection.
        EXPECT_EQ(openMenu(), l.none);

        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(openMenu(), l.none);
        // Focus and selection are set separately, and the selected row is what brings the
        // additional entries.
        list->SetFocusedRow(0);
        list->SetRowSelected(0, true);
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(openMenu(), l.selected);
        // F10 alone opens nothing
        QTest::keyClick(list, Qt::Key_F10);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

// The column chooser rebuilds the focused list's columns: the list comes back at once with
// its rows and its sum line in the new layout, and no entry of the chooser is blank.
TEST_P(MainWindowTest, ColumnChooserReloadsTheListWithItsSumsInTheNewLayout)
{
    TfMain &w = open(1);
    const struct
    {
        TDBListViewPreload *list;
        THeaderControl *sums;
    } lists[] = {{w.dblVorerfasste(), w.hcSumV()}, {w.dblRech(), w.hcSumOP()}};
    // (the invoice list has the focus: the chooser takes it)
    for (const auto &l : {lists[0]}) {
        TDBListViewPreload *list = l.list;
        SCOPED_TRACE(list->objectName().toStdString());
        // The state before the chooser opens: rows, columns and one sum, to be compared once the
        // first column is gone.
        const std::set<int> rows = rowsOf(list);
        const int rowCount = list->ItemsCount();
        ASSERT_GT(rowCount, 0);
        const int columns = list->ColumnCount();
        const QString first = list->Column(0)->Caption();
        // a summed column that stays
        const QStringList before = sumTexts(l.sums);
        // Starts at 1 because section 0 holds the label "Summe:". The first filled section after
        // it gives a column whose sum must survive the change.
        int summed = 1;
        while (summed < before.size() && before[summed].isEmpty())
            ++summed;
        ASSERT_LT(summed, before.size());
        const QString amount = list->Column(summed)->Caption();
        const QString sum = before[summed];
        // The currency column has a single blank as its caption; -1 means this list has none and
        // the checks for it are left out.
        const int currency = columnOf(list, u" "_s);

        QStringList entries;
        list->setFocus();
        TestSupport::DialogScript script({[&](QDialog *chooser) {
            auto *src = child<QListWidget>(chooser, u"SrcList"_s);
            auto *dst = child<QListWidget>(chooser, u"DstList"_s);
            // Collects the entries of both sides, the chosen fields and the ones still on offer,
            // so the check for blank names covers the whole chooser.
            for (QListWidget *side : {src, dst}) {
                for (int i = 0; i < side->count(); ++i)
                    entries << side->item(i)->text();
            }
            // the first column goes
            dst->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            TestSupport::click(chooser, u"ExcludeBtn"_s);
            TestSupport::click(chooser, u"btOK"_s);
        }});
        w.mSetFieldsClick();
        // Exactly one dialog, of this class, was opened and answered.
        EXPECT_EQ(script.Seen(), QStringList{u"TfFeldauswahl"_s});
        for (const QString &entry : std::as_const(entries))
            EXPECT_FALSE(entry.trimmed().isEmpty()) << entries.join(u'|').toStdString();
        if (currency >= 0) {
            // offered by its field's name; the column keeps its caption
            EXPECT_TRUE(entries.contains(u"Waehrung"_s));
            // One less than before, since the column removed stood to its left.
            EXPECT_EQ(columnOf(list, u" "_s), currency - 1);
        }

        EXPECT_EQ(list->ColumnCount(), columns - 1);
        EXPECT_EQ(columnOf(list, first), -1);
        EXPECT_EQ(list->ItemsCount(), rowCount);
        if (list == w.dblVorerfasste()) {
            EXPECT_EQ(rowsOf(list), rows);
        }
        const QStringList after = sumTexts(l.sums);
        // The sum line must have been given as many sections as the list now has columns, or sums
        // would stand under the wrong ones.
        ASSERT_EQ(after.size(), list->ColumnCount());
        EXPECT_EQ(after.value(0), u"Summe:"_s);
        // Looked up by caption because the column has moved. If it were missing, value(-1) would
        // give an empty text and the comparison would fail.
        EXPECT_EQ(after.value(columnOf(list, amount)), sum);
        // the other list's sum line is laid out anew too and filled again
        for (const auto &o : lists) {
            const QStringList texts = sumTexts(o.sums);
            // More than one filled section means the label and at least one sum.
            EXPECT_GT(std::count_if(texts.cbegin(), texts.cend(),
                                    [](const QString &t) { return !t.isEmpty(); }),
                      1)
                << o.list->objectName().toStdString();
        }
    }
}

// The engine's name is passed to SetUp and also used as the end of each test's name, so a failure
// shows on which engine it happened.
INSTANTIATE_TEST_SUITE_P(Engines, MainWindowTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

namespace {

// The SQLite file under the open window damaged and restored, as a user's disk or a
// copy gone wrong would do it.
class DamagedDatabaseTest : public MainWindowTest
{
protected:
    // Takes the path out of the connection string: 9 is the length of "Database=", and the value
    // runs up to the next semicolon, so "Database=a.db;X=1" gives "a.db".
    QString databaseFile() const
    {
        const QString cs = db.ConnectionString();
        const int at = int(cs.indexOf(u"Database="_s)) + 9;
        return cs.mid(at, cs.indexOf(u';', at) - at);
    }
    // Leaves out section 0, whose label is not a sum.
    static bool sumsEmpty(THeaderControl *header)
    {
        for (int i = 1; i < header->SectionCount(); ++i) {
            if (!header->SectionText(i).isEmpty())
                return false;
        }
        return true;
    }
};

// Damages the file while the window is open, then checks that each action brings one message and
// empty lists, and that the first reload after the repair loads everything the failed switch could
// not.
TEST_P(DamagedDatabaseTest, OneMessagePerActionEmptyListsAndRecoveryAtTheNextReload)
{
    TfMain &w = open(1);
    // There must be rows of the old company to begin with, or the empty lists later would prove
    // nothing.
    ASSERT_GT(w.dblRech()->ItemsCount(), 0);
    const QString file = databaseFile();
    const QByteArray good = TestSupport::ReadFile(file);
    ASSERT_GT(good.size(), 4096);
    QByteArray damaged = good;
    // An SQLite file begins with a header of 100 bytes. Overwriting just these makes the file
    // unreadable as a database while its size and the remaining pages stay the same.
    damaged.replace(0, 100, QByteArray(100, '\x5A'));
    TestSupport::WriteFile(file, damaged);
    // Clears what was recorded so far, so that the count below covers the company switch alone.
    TestSupport::Responder().Reset();

    // the switch to another company: one message, nothing of the old company left
    w.SetCurrentFirma(GetCompanies()->ItemOf(2));
    w.AdjustToCompany();
    QStringList texts = TestSupport::Responder().Texts();
    // Ends the test on any other count, as texts[0] is read next.
    ASSERT_EQ(texts.size(), 1) << texts.join(u"\n---\n"_s).toStdString();
    EXPECT_TRUE(texts[0].startsWith(
        u"[DSN: Reporting]: Die Daten der Firma 2 konnten nicht gelesen werden."_s))
        << texts[0].toStdString();
    // The message is meant for the user and must not carry the text of the failed query.
    EXPECT_FALSE(texts[0].contains(u"SELECT"_s, Qt::CaseInsensitive)) << texts[0].toStdString();
    EXPECT_EQ(w.dblRech()->ItemsCount(), 0);
    EXPECT_EQ(w.dblVorerfasste()->ItemsCount(), 0);
    EXPECT_TRUE(sumsEmpty(w.hcSumOP()));
    EXPECT_TRUE(sumsEmpty(w.hcSumV()));

    // every reload while the file is damaged: one message again
    for (const char16_t *action : {u"mRefresh", u"sbRefreshOPs", u"sbRefreshHist"}) {
        SCOPED_TRACE(QString::fromUtf16(action).toStdString());
        TestSupport::Responder().Reset();
        // The refresh command is called as a method, while the other two are clicked as buttons.
        if (QString::fromUtf16(action) == u"mRefresh"_s)
            w.mRefreshClick();
        else
            child<QToolButton>(&w, QString::fromUtf16(action))->click();
        EXPECT_EQ(TestSupport::Responder().Texts().size(), 1);
        EXPECT_EQ(w.dblRech()->ItemsCount(), 0);
        EXPECT_EQ(w.dblVorerfasste()->ItemsCount(), 0);
    }

    // the file is back: the next reload shows the company's data
    TestSupport::WriteFile(file, good);
    TestSupport::Responder().Reset();
    // One button for the open items is enough: the switch to company 2 never finished, so this
    // reload has to bring back the assignment texts and both lists.
    child<QToolButton>(&w, u"sbRefreshOPs"_s)->click();
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u"\n"_s).toStdString();
    // More than the single entry "alle", so the assignment texts were read again as well.
    EXPECT_GT(w.cbBezeichner()->count(), 1);
    EXPECT_EQ(rowsOf(w.dblVorerfasste()), expectedCurrent(2));
    EXPECT_GT(w.dblRech()->ItemsCount(), 0);
    EXPECT_FALSE(sumsEmpty(w.hcSumOP()));
    EXPECT_FALSE(sumsEmpty(w.hcSumV()));
}

// Runs on SQLite only, because the test needs a database that is a file it can overwrite.
INSTANTIATE_TEST_SUITE_P(Sqlite, DamagedDatabaseTest, testing::Values("sqlite"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
