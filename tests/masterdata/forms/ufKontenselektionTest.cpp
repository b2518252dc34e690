// The account selection dialog on the suite's database (SQLite as the indexed-file kind),
// driven offscreen as a user would: picking on each tab, presets that switch tabs, the
// personal-account tabs of a background reader held between rows, sorting by the header,
// the column chooser, the layouts in the settings, printing the open tab's list, and the
// cost-object and value-line pickers derived from it.
#include "masterdata/forms/ufKontenselektion.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "masterdata/KontenExpectations.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/forms/ufFeldauswahl.h"
#include "masterdata/forms/ufKSTKTRSelektion.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uPersonenkontenThread.h"
#include "masterdata/uQvPhrases.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "ui/DBListViewPreload.h"
#include "ui/PdfText.h"
#include "ui/Printer.h"

#include <QtCore/QCoreApplication>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <semaphore>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using TestSupport::child;

const QString kSelectionSection = u"Lumerant"_s;
// General-ledger accounts of company 1 in the fixture.
constexpr int kKasse = 1000;
constexpr int kGesperrt = 4980;  // locked all of 2024
constexpr int kUnbekannt = 4711; // no account of any list
// A tab layout written with "|" as escape: tag, width, alignment, caption per column.
QByteArray layout(const QByteArray &raw)
{
    // The raw text has tabs between its fields and ends in a sort part. In "10\t200\t0\tName\t"
    // the tag is 10, the width 200 and the alignment 0; a closing "2S0S" means sorted by column 2,
    // ascending.
    return EscapeCtrlCharsAnsi(raw, '|');
}

// A test picker that exposes the row colours and binds no list of its own.
class TTestPicker : public TfKontenselektion
{
public:
    // The key is handed in by Create, through which the dialogs of these tests are built. The
    // using line below makes the row painting handler callable from a test.
    TTestPicker(TCreateKey key, QWidget *owner, TFirmenListItem *firma, TValidLists valid, int page)
        : TfKontenselektion(key, owner, firma, valid, page)
    {}
    using TfKontenselektion::dblDataCustomDrawItem;
};

// The cost-object picker as the invoice book derives it: four lists by record kind.
class TKSTPicker : public TfKontenselektion
{
public:
    TKSTPicker(TCreateKey key, QWidget *owner, TFirmenListItem *firma, TValidLists valid, int page)
        : TfKontenselektion(key, owner, firma, valid, page)
    {}

protected:
    void FormCreate() override
    {
        // The base class sets up the account dialog first, and the lines after it replace what
        // differs. This has to happen after construction, since a virtual call made from the base
        // constructor would not reach this override.
        TfKontenselektion::FormCreate();
        setObjectName(u"fKSTKTRSelektion"_s);
        setWindowTitle(u"Auswahl KST/KTR..."_s);
        DlgType = dlgKST;
        // The tab's identifier is appended to this name to form the settings key, so the tab with
        // identifier 1 is stored as "__KSTKTRAuswahl1".
        RegSubkey = u"__KSTKTRAuswahl"_s;
        // The slots are emptied and the old tabs removed before the new ones go in, so that no
        // account list stays behind in a slot this picker does not fill.
        Lists.fill(nullptr);
        ClearTabs();
        const QString captions[] = {PhraseKST(), PhraseKTR(), PhraseGeraete(), PhraseAuftraege()};
        for (int i = 0; i < 4; ++i) {
            // The same number serves as index into Lists and as identifier of the tab. The two
            // must agree, because the list of the open tab is found through its identifier.
            Lists[std::size_t(i)] = &AuswahlKSTListen()[std::size_t(i)];
            AddTab(captions[i], i);
        }
    }
};

// The value-line picker: one tab per record kind.
class TWZPicker : public TfKontenselektion
{
public:
    TWZPicker(TCreateKey key, QWidget *owner, TFirmenListItem *firma, TValidLists valid, int page)
        : TfKontenselektion(key, owner, firma, valid, page)
    {}

protected:
    void FormCreate() override
    {
        // Same order as in the cost-object picker: the base class first, then the names, the lists
        // and the tabs of this one.
        TfKontenselektion::FormCreate();
        setObjectName(u"fWZSelektion"_s);
        setWindowTitle(u"Auswahl Wertzeilen"_s);
        DlgType = dlgWZ;
        RegSubkey = u"__WZAuswahl"_s;
        Lists.fill(nullptr);
        ClearTabs();
        const QString captions[] = {PhraseWZPrimaerkosten(),      PhraseWZBetragMengenbewertung(),
                                    PhraseWZBetragEinzelkosten(), PhraseWZBetragAusUmlage(),
                                    PhraseWZKST_KTRSumme(),       PhraseWZFirmensumme()};
        // Six tabs for the first six of the ten value-line lists that readPickerLists fills; the
        // last four get no tab here.
        for (int i = 0; i < 6; ++i) {
            Lists[std::size_t(i)] = &AuswahlWZListen()[std::size_t(i)];
            AddTab(captions[i], i);
        }
    }
};

TDBListViewPreload *listOf(QWidget *dlg)
{
    return child<TDBListViewPreload>(dlg, u"dblData"_s);
}

QStringList tabsOf(QWidget *dlg)
{
    QStringList texts;
    auto *tab = child<QTabBar>(dlg, u"Tab"_s);
    for (int i = 0; i < tab->count(); ++i)
        texts << tab->tabText(i);
    return texts;
}

QStringList captionsOf(const TDBListViewPreload *list)
{
    QStringList out;
    for (int c = 0; c < list->ColumnCount(); ++c)
        out << list->Column(c)->Caption();
    return out;
}

// The columns: "caption/tag/width/alignment".
QStringList columnsOf(const TDBListViewPreload *list)
{
    // The first default column comes out as "Firma/0/53/0": tag 0, width 53, alignment 0. One
    // string per column lets a test compare a whole layout at once.
    QStringList out;
    for (int c = 0; c < list->ColumnCount(); ++c) {
        const TListColumn &col = *list->Column(c);
        out << u"%1/%2/%3/%4"_s.arg(col.Caption())
                   .arg(col.Tag())
                   .arg(list->GetColumnWidth(c))
                   .arg(int(col.Alignment()));
    }
    return out;
}

QStringList column(TDBListViewPreload *list, int col)
{
    QStringList out;
    for (int r = 0; r < list->ItemsCount(); ++r)
        out << list->GetCellText(col, r);
    return out;
}

// The position holds for the list's present order; sorting the list moves the entries and makes an
// index taken earlier stale. An account that is not in the list gives -1.
int indexOf(const TKontenList &list, int konto)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->Kontonummer == konto)
            return i;
    return -1;
}

// Puts the dialog on the screen with the list focused, as after opening it.
void showFocused(TfKontenselektion &dlg)
{
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    listOf(&dlg)->setFocus();
    // Delivers the pending show, layout and focus events, so that the rows and header sections
    // have their final places before a test clicks on them.
    QCoreApplication::processEvents();
}

QPoint rowPoint(TDBListViewPreload *list, int row)
{
    const QModelIndex index = list->model()->index(row, 1);
    // The cell's rectangle is in viewport coordinates, so a row outside the visible part must be
    // scrolled in first or the click would miss it.
    list->scrollTo(index);
    return list->visualRect(index).center();
}

void clickRow(TDBListViewPreload *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(list, row));
}

void clickHeader(TDBListViewPreload *list, int col)
{
    QHeaderView *header = list->horizontalHeader();
    // The section's viewport position already allows for horizontal scrolling. The click lands 4
    // pixels inside its left edge, at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(col) + 4, header->height() / 2));
}

class KontenselektionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with an empty settings directory, so no column layout or sort order
        // carries over; the test of the missing layout relies on that.
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"kontenselektion"_s));
        // Taken before the first account is read, as the base for the count that TearDown
        // compares.
        itemsBefore = TKontenListItem::InstanceCount();
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no database";
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
        firma = GetCompanies()->ItemOf(1);
        ASSERT_NE(firma, nullptr);
        // The assertions in readAll return from readAll alone, but googletest still sees the fatal
        // failure and does not run the test body.
        readAll();
    }
    void TearDown() override
    {
        // The reader goes first: it fills the account caches from its own thread and must have
        // stopped before DoneKontenstamm32 releases them.
        reader.reset();
        // These lists are shared by the whole program and not owned by the fixture, so entries
        // left in them would reach the next test and upset the count below.
        for (TKontenList &l : AuswahlKSTListen())
            l.Clear();
        for (TKontenList &l : AuswahlWZListen())
            l.Clear();
        DoneKST32();
        DoneKontenstamm32();
        DoneFirmen32();
        // Every account entry made since SetUp must be gone again. Dialogs and lists that are
        // locals of the test body have already been destroyed at this point.
        EXPECT_EQ(TKontenListItem::InstanceCount(), itemsBefore);
    }

    // The three lists of company 1, read on the main thread as without a reader.
    void readAll()
    {
        // The Auswahl functions return references to the program's list pointers, which these
        // calls set. A test may therefore exchange a pointer to give the dialog another list.
        GetSachkonten(1, 1, AuswahlSachkonten());
        GetDebitoren(1, 1, AuswahlDebitoren(), false);
        GetKreditoren(1, 1, AuswahlKreditoren(), false);
        ASSERT_NE(AuswahlSachkonten(), nullptr);
        // The picking test clicks rows up to index 2 on the two personal-account tabs, which takes
        // at least three entries in each list.
        ASSERT_GT(AuswahlDebitoren()->Count(), 2);
        ASSERT_GT(AuswahlKreditoren()->Count(), 2);
    }

    // The cost objects and value lines of company 1 by record kind, in the pickers' lists.
    void readPickerLists()
    {
        // A company that books on its own cost objects: its number and its cost-accounting master
        // are both 1, and record kinds are on.
        TFirmenListItem koRe;
        koRe.Firmennummer = 1;
        koRe.KOREStammFirma = 1;
        koRe.KORESatzart = true;
        // Done here and not in SetUp, because few tests need the cost objects. TearDown calls
        // DoneKST32 for every test, including those that never came here.
        InitKST32(QString(), varFiBu, &db);
        TKSTList *kst = nullptr;
        GetKSTTab(&koRe, kst, false);
        ASSERT_NE(kst, nullptr);
        auto &k = AuswahlKSTListen();
        // Ten target lists are expected. The first is left out, the next four are the picker's
        // lists in tab order, and the remaining five are left out too; the value lines below use
        // all ten.
        kst->BuildSubLists(nullptr, &k[0], &k[1], &k[2], &k[3], nullptr, nullptr, nullptr, nullptr,
                           nullptr, 1);
        TKSTList *wz = nullptr;
        GetWZTab(&koRe, wz);
        ASSERT_NE(wz, nullptr);
        auto &w = AuswahlWZListen();
        wz->BuildSubLists(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8], &w[9], 1);
    }

    // The pages are 0 for debtors, 1 for creditors and 2 for the general ledger, so a test that
    // names no page starts on the general ledger.
    std::unique_ptr<TfKontenselektion> open(TValidLists valid = TValidLists::All(), int page = 2)
    {
        return TfKontenselektion::Create(nullptr, firma, valid, page);
    }

    int itemsBefore = 0;
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenListItem *firma = nullptr;
    std::unique_ptr<TPersonenkontenThread> reader;
};

TEST_F(KontenselektionTest, PicksAnAccountOnEachTabInEveryWay)
{
    const struct
    {
        int tab;
        int row;
        const char *how;
    } cases[] = {
        {0, 1, "Übernehmen"},  {1, 2, "Return"},     {2, 3, "F3"},
        {2, 0, "Doppelklick"}, {1, 0, "Übernehmen"}, {0, 2, "Doppelklick"},
    };
    // In the order of the tab identifiers, so that the case's tab number finds the list its rows
    // must come from.
    const TKontenList *lists[] = {AuswahlDebitoren(), AuswahlKreditoren(), AuswahlSachkonten()};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " " + c.how);
        auto dlg = open(TValidLists::All(), c.tab);
        EXPECT_EQ(dlg->windowTitle(), u"Kontenauswahl"_s);
        EXPECT_EQ(tabsOf(dlg.get()),
                  (QStringList{u"Debitoren"_s, u"Kreditoren"_s, u"Sachkonten"_s}));
        EXPECT_EQ(dlg->CurTabID(), c.tab);
        TDBListViewPreload *list = listOf(dlg.get());
        const TKontenList &accounts = *lists[c.tab];
        ASSERT_EQ(list->ItemsCount(), accounts.Count());
        const TKontenListItem *wanted = accounts.Items(c.row);
        // the three default columns show the list's entries, row by row
        EXPECT_EQ(captionsOf(list), (QStringList{u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s}));
        EXPECT_EQ(list->GetTexts(c.row), (QStringList{u"1"_s, KontoToStr(wanted->Kontonummer, true),
                                                      wanted->Bezeichnung}));
        // A row carries the address of its list entry, not a copy. The entries must therefore stay
        // alive as long as a dialog shows them.
        EXPECT_EQ(list->RowData(c.row), reinterpret_cast<qintptr>(wanted));

        const QString how = QString::fromUtf8(c.how);
        const TestSupport::ModalRun run = TestSupport::runModal(*dlg, [&](TfKontenselektion &d) {
            showFocused(d);
            clickRow(list, c.row);
            // A failure here leaves just these steps, without accepting anything; the checks after
            // the run then report the dialog as still open.
            ASSERT_EQ(list->SelectedRow(), c.row);
            if (how == u"Übernehmen"_s)
                TestSupport::click(&d, u"btOK"_s);
            else if (how == u"Return"_s)
                QTest::keyClick(list, Qt::Key_Return);
            else if (how == u"F3"_s)
                QTest::keyClick(list, Qt::Key_F3);
            else
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                   rowPoint(list, c.row));
        });
        EXPECT_EQ(run.result, mrOk);
        EXPECT_FALSE(run.openAfterSteps);
        EXPECT_EQ(dlg->KontoNr(), wanted->Kontonummer);
        EXPECT_EQ(dlg->KontoNrAlpha(), wanted->KontonummerAlpha);
    }
}

TEST_F(KontenselektionTest, NothingChosenLeavesTheDialogOpenAndCancelKeepsThePreset)
{
    // The dialog gets an empty creditor list through the exchanged pointer, while the creditors
    // read in SetUp stay as they are. The list is declared before the dialogs and outlives them.
    TKontenList empty;
    AuswahlKreditoren() = &empty;
    const struct
    {
        const char *what;
        std::function<void(TfKontenselektion &)> act;
        bool open;
        // Compared only where the dialog closes by itself. The -1 of the cases that stay open is
        // never looked at.
        int result;
    } cases[] = {
        {"Return on an empty list",
         [](TfKontenselektion &d) { QTest::keyClick(listOf(&d), Qt::Key_Return); }, true, -1},
        {"OK on an empty list", [](TfKontenselektion &d) { TestSupport::click(&d, u"btOK"_s); },
         true, -1},
        {"Escape", [](TfKontenselektion &d) { QTest::keyClick(listOf(&d), Qt::Key_Escape); }, false,
         mrCancel},
        {"Schließen", [](TfKontenselektion &d) { TestSupport::click(&d, u"sbClose"_s); }, false,
         mrCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = open(TValidLists::All(), 1);
        dlg->SetKontoNr(200000042); // a creditor no list holds
        // An account that is in no list moves the dialog to no other tab, so tab 1 with its empty
        // list stays open.
        ASSERT_EQ(dlg->CurTabID(), 1);
        ASSERT_EQ(listOf(dlg.get())->ItemsCount(), 0);
        const TestSupport::ModalRun run = TestSupport::runModal(*dlg, [&](TfKontenselektion &d) {
            showFocused(d);
            c.act(d);
        });
        EXPECT_EQ(run.openAfterSteps, c.open);
        if (!c.open) {
            EXPECT_EQ(run.result, c.result);
        }
        // The preset number survives although no row was ever selected, both after a refused OK
        // and after cancelling.
        EXPECT_EQ(dlg->KontoNr(), 200000042);
    }
}

TEST_F(KontenselektionTest, PresetOpensTheTabThatHoldsTheAccountAndSelectsIt)
{
    // Index 3 is also the row expected below, because the tab shows the entries in the order of
    // its list. The same holds for the debtor at index 1.
    const TKontenListItem *creditor = AuswahlKreditoren()->Items(3);
    const TKontenListItem *debtor = AuswahlDebitoren()->Items(1);
    const struct
    {
        const char *what;
        int konto;
        int tab; // open afterwards
        int row; // selected and focused; -1: none
        int startTab;
    } cases[] = {
        {"general ledger from the creditors", kKasse, 2, indexOf(*AuswahlSachkonten(), kKasse), 1},
        {"creditor from the general ledger", creditor->Kontonummer, 1, 3, 2},
        {"debtor from the creditors", debtor->Kontonummer, 0, 1, 1},
        {"unknown account: the tab stays, nothing selected", kUnbekannt, 1, -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = open(TValidLists::All(), c.startTab);
        TDBListViewPreload *list = listOf(dlg.get());
        dlg->SetKontoNr(c.konto);
        EXPECT_EQ(dlg->CurTabID(), c.tab);
        EXPECT_EQ(list->SelectedRow(), c.row);
        EXPECT_EQ(list->FocusedRow(), c.row);
        EXPECT_EQ(list->SelCount(), c.row < 0 ? 0 : 1);
        // The number is kept even when no row carries it: the unknown 4711 comes back unchanged
        // with nothing selected.
        EXPECT_EQ(dlg->KontoNr(), c.konto);
        if (c.row >= 0) {
            EXPECT_EQ(list->GetCellText(1, c.row), KontoToStr(c.konto, true));
            // 0 clears the focus and the selection again
            dlg->SetKontoNr(0);
            EXPECT_EQ(list->SelCount(), 0);
            EXPECT_EQ(list->FocusedRow(), -1);
            // Clearing the number takes the selection away but does not go back to the tab the
            // dialog started on.
            EXPECT_EQ(dlg->CurTabID(), c.tab);
        }
    }
    // a company's dialog does not find another company's account
    TFirmenListItem *other = GetCompanies()->ItemOf(2);
    // The lists still hold the accounts of company 1, among them 1000. The dialog of company 2 has
    // to compare the company too, or it would select that row.
    auto dlg = TfKontenselektion::Create(nullptr, other, TValidLists::All(), 2);
    dlg->SetKontoNr(kKasse);
    EXPECT_EQ(listOf(dlg.get())->SelCount(), 0);
}

TEST_F(KontenselektionTest, TabsFollowTheValidListsAndOneAlwaysStays)
{
    // Tabs are named by identifier, not by position. With {1, 2} allowed and page 0 asked for, the
    // first tab left is the creditors', so the open tab is 1 although it stands at position 0.
    const struct
    {
        const char *what;
        TValidLists valid;
        bool withoutDebtors;
        int page;
        QStringList tabs;
        int open;
    } cases[] = {
        {"general ledger only", {2}, false, 0, {u"Sachkonten"_s}, 2},
        {"personal accounts", {0, 1}, false, 1, {u"Debitoren"_s, u"Kreditoren"_s}, 1},
        {"none allowed: the first tab stays", {}, false, 2, {u"Debitoren"_s}, 0},
        {"a list that is missing", {0, 1, 2}, true, 0, {u"Kreditoren"_s, u"Sachkonten"_s}, 1},
        {"a page not shown opens the first",
         {1, 2},
         false,
         0,
         {u"Kreditoren"_s, u"Sachkonten"_s},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TKontenList *debtors = AuswahlDebitoren();
        // The pointer is cleared before the dialog is created and put back at the end of the case,
        // so the next case finds the debtors again.
        if (c.withoutDebtors)
            AuswahlDebitoren() = nullptr;
        auto dlg = open(c.valid, c.page);
        EXPECT_EQ(tabsOf(dlg.get()), c.tabs);
        EXPECT_EQ(dlg->CurTabID(), c.open);
        AuswahlDebitoren() = debtors;
    }
}

TEST_F(KontenselektionTest, PersonalAccountTabsAppearWhenTheReaderHasHandedThemOver)
{
    // how many rows the creditor read steps through before it starts on the debtors
    TQuery count(&db);
    // Runs the reader's own creditor query beforehand. Its rows are counted as the reader will
    // step through them, which may differ from the number of accounts that end up in the list.
    SetQueryText(count, PersonenkontenSql(engine.Kind, 1, 2, false, firma->UEBERGR_ANSCHRIFT));
    count.Open();
    int creditorRows = 0;
    for (; !count.Eof(); count.Next())
        ++creditorRows;
    count.Close();
    // With no creditor rows the two stops below would both fall on row 1. The reader would halt
    // once instead of twice and the second wait would run out.
    ASSERT_GT(creditorRows, 0);

    const struct
    {
        const char *what;
        TValidLists valid;
        bool preset;
        QStringList whileCreditors, whileDebtors, afterwards;
        int openWhileDebtors, openAfterwards;
    } cases[] = {
        {"all lists, a creditor preset",
         {0, 1, 2},
         true,
         {u"Sachkonten"_s},
         {u"Kreditoren"_s, u"Sachkonten"_s},
         {u"Debitoren"_s, u"Kreditoren"_s, u"Sachkonten"_s},
         1,
         1},
        {"personal accounts only: the general ledger stands in until a list comes",
         {0, 1},
         false,
         {u"Sachkonten"_s},
         {u"Kreditoren"_s},
         {u"Debitoren"_s, u"Kreditoren"_s},
         1,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // a company switch: fresh caches, the lists are the cache objects
        InitKontenstamm32(QString(), varFiBu, &db);
        GetSachkonten(1, 1, AuswahlSachkonten());
        // The pointers are set to the caches the reader fills before the dialog is opened, so that
        // the lists exist but are still incomplete.
        AuswahlKreditoren() = &KreditorenCache();
        AuswahlDebitoren() = &DebitorenCache();

        // The reader releases "entered" each time it halts, and the test releases "go" once for
        // each halt. Both start at zero, so neither side can run ahead of the other.
        std::counting_semaphore<> entered(0);
        std::binary_semaphore go(0);
        int rows = 0;
        reader = std::make_unique<TPersonenkontenThread>(true, [] {});
        reader->AktuelleFirma = firma;
        reader->ReadKredit = true;
        reader->ReadDebit = true;
        // held at the first creditor and at the first debtor (let go when the reader is
        // stopped, so that a failing check does not leave it waiting)
        TPersonenkontenThread *raw = reader.get();
        // Called on the reader's thread for each row, creditors first. With 5 creditor rows it
        // halts at rows 1 and 6. The wait wakes every 5 ms to look at the abort flag, and the
        // test's own thread never reads the row counter.
        reader->RowHook = [&, raw] {
            ++rows;
            if (rows == 1 || rows == creditorRows + 1) {
                entered.release();
                while (!go.try_acquire_for(5ms) && !raw->AbortFlag().load()) {
                }
            }
        };
        // The reader is registered and started before the dialog opens, so the dialog finds it at
        // work and leaves out the tabs it has not handed over.
        PersonenkontenThread() = reader.get();
        reader->Start();
        ASSERT_TRUE(entered.try_acquire_for(60s)) << "the reader never reached a row";

        auto dlg = open(c.valid, 1);
        TDBListViewPreload *list = listOf(dlg.get());
        EXPECT_EQ(tabsOf(dlg.get()), c.whileCreditors);
        // Page 1 was asked for, but the creditors are still being read, so the general ledger is
        // open instead. In the second case it shows even though it is not among the allowed lists.
        EXPECT_EQ(dlg->CurTabID(), 2);
        // The expected account comes from the builder's data and not from the creditor cache,
        // which belongs to the reader's thread at this moment.
        const int creditor =
            KontenExpectations::accountsWithAddress(builder, 1, 2, firma->UEBERGR_ANSCHRIFT).last();
        if (c.preset) {
            // not looked up in the list the reader is filling
            dlg->SetKontoNr(creditor);
            EXPECT_EQ(list->SelCount(), 0);
            EXPECT_EQ(dlg->CurTabID(), 2);
        }

        // Lets the reader finish the creditors; it then halts again at the first debtor, with the
        // hand-over waiting in the queue.
        go.release();
        ASSERT_TRUE(entered.try_acquire_for(60s)) << "the reader never reached the debtors";
        // the creditors' hand-over, queued before the debtor read began
        QCoreApplication::sendPostedEvents(reader.get(), QEvent::MetaCall);
        // Only the queued calls addressed to the reader were delivered, in the test's thread and
        // without running an event loop. That is enough to mark the creditors as finished while
        // the debtors are still held.
        EXPECT_TRUE(reader->FinishedKredit());
        EXPECT_FALSE(reader->FinishedDebit());
        // In the second case the general ledger has gone again, because the first allowed list has
        // arrived to take its place.
        EXPECT_EQ(tabsOf(dlg.get()), c.whileDebtors);
        EXPECT_EQ(dlg->CurTabID(), c.openWhileDebtors);
        if (c.preset) {
            // the preset account is found once its list is there
            ASSERT_EQ(list->SelCount(), 1);
            EXPECT_EQ(list->GetCellText(1, list->SelectedRow()), KontoToStr(creditor, true));
        } else {
            EXPECT_EQ(list->ItemsCount(), KreditorenCache().Count());
        }

        go.release();
        reader->WaitFor();
        // No events are processed between the wait and this check, so the debtors' hand-over must
        // already have been delivered when WaitFor returns.
        EXPECT_EQ(tabsOf(dlg.get()), c.afterwards);
        // the tab the user looks at stays open
        EXPECT_EQ(dlg->CurTabID(), c.openAfterwards);
        EXPECT_EQ(list->SelCount(), c.preset ? 1 : 0);
        dlg.reset();
        // The dialog was closed before this. The hook refers to the semaphores and the counter of
        // this case, so the reader has to go before they do.
        reader.reset();
        EXPECT_EQ(PersonenkontenThread(), nullptr);
    }
}

TEST_F(KontenselektionTest, HeaderClickSortsTheListAndTheOrderIsKept)
{
    TKontenList &accounts = *AuswahlSachkonten();
    QStringList names;
    {
        auto dlg = open(TValidLists::All(), 2);
        showFocused(*dlg);
        TDBListViewPreload *list = listOf(dlg.get());
        // A selected account serves as a marker: after sorting, the selection must follow the
        // entry and not stay on the row number.
        dlg->SetKontoNr(kGesperrt);
        const QStringList numbers = column(list, 1);

        clickHeader(list, 2);
        EXPECT_EQ(list->SortColumn(), 2);
        // A click on the header sorts the account list itself, not just the view, which is why the
        // list's own sort state is checked.
        EXPECT_EQ(accounts.SortBy(), ktoBezeichnung);
        EXPECT_EQ(accounts.SortOrder(), sokontoAscending);
        names = column(list, 2);
        // Equal names are allowed next to each other, so the comparison is "not greater" and not
        // "less".
        for (int i = 1; i < names.size(); ++i)
            EXPECT_LE(AnsiCompareText(names[i - 1], names[i]), 0) << names[i].toStdString();
        // the rows are the list's entries in its new order; the account stays selected
        for (int r = 0; r < list->ItemsCount(); ++r)
            ASSERT_EQ(list->RowData(r), reinterpret_cast<qintptr>(accounts.Items(r)));
        ASSERT_EQ(list->SelCount(), 1);
        EXPECT_EQ(list->GetCellText(1, list->SelectedRow()), KontoToStr(kGesperrt, true));

        clickHeader(list, 2);
        EXPECT_EQ(accounts.SortOrder(), sokontoDescending);
        QStringList reversed = names;
        std::reverse(reversed.begin(), reversed.end());
        // The descending order must be the exact mirror of the ascending one, equal names
        // included.
        EXPECT_EQ(column(list, 2), reversed);
        clickHeader(list, 1);
        EXPECT_EQ(column(list, 1), numbers);
        clickHeader(list, 2);
        // Coming back from another column starts ascending again; the earlier descending order of
        // the names is not resumed.
        EXPECT_EQ(column(list, 2), names);
        // Closed with cancel on purpose: the sort order checked below is stored although no
        // account was taken.
        dlg->done(mrCancel);
    }
    // the sort column is shared by all pickers, the tab's layout carries the order
    EXPECT_EQ(GetHKLocalInteger(kSelectionSection, u"_MCDlg_SortCol"_s, -1, true), 2);
    // The layout ends in "2S0S": column 2, then 0 for ascending, which the dialog opened next
    // reads back as its sort state.
    EXPECT_TRUE(
        GetHKLocal(kSelectionSection, u"_KontenAuswahl2"_s, QByteArray(), true).endsWith("2S0S"));
    auto again = open(TValidLists::All(), 2);
    EXPECT_EQ(listOf(again.get())->SortColumn(), 2);
    EXPECT_EQ(listOf(again.get())->SortOrder(), soAscending);
    EXPECT_EQ(column(listOf(again.get()), 2), names);

    // the next read for a company starts in ascending account order again
    again.reset();
    // Company 2 is read in between so that company 1 has to be read anew. The dialog was closed
    // first because its rows point to the entries that the new read replaces.
    GetSachkonten(2, 2, AuswahlSachkonten());
    GetSachkonten(1, 1, AuswahlSachkonten());
    for (int i = 1; i < accounts.Count(); ++i)
        EXPECT_LT(accounts.Items(i - 1)->Kontonummer, accounts.Items(i)->Kontonummer);
}

TEST_F(KontenselektionTest, MissingLayoutGivesTheDefaultColumnsWhichAreStored)
{
    // Checked before the dialog is created, since opening it writes the default layout into this
    // section.
    EXPECT_FALSE(HKLocalSectionExists(kSelectionSection));
    auto dlg = open(TValidLists::All(), 1);
    TDBListViewPreload *list = listOf(dlg.get());
    EXPECT_EQ(columnsOf(list),
              (QStringList{u"Firma/0/53/0"_s, u"Konto/3/80/1"_s, u"Bezeichnung/10/279/0"_s}));
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_EQ(list->SortOrder(), soAscending);
    // the older form with character 255 as escape is what a missing key gets
    const QByteArray stored =
        GetHKLocal(kSelectionSection, u"_KontenAuswahl1"_s, QByteArray(), true);
    EXPECT_TRUE(stored.contains('\xFF'));
    // The unescape call names "|" but still restores the tabs from a text escaped with character
    // 255, so both forms can be read. The stored order is tag, width, alignment, caption.
    EXPECT_EQ(UnescapeCtrlCharsAnsi(stored, '|'),
              QByteArray("0\t53\t0\tFirma\t3\t80\t1\tKonto\t10\t279\t0\tBezeichnung\t0S0S"));
    // The fallback of -1 is no column, so a key that was never written cannot pass for column 0.
    EXPECT_EQ(GetHKLocalInteger(kSelectionSection, u"_MCDlg_SortCol"_s, -1, true), 0);
}

TEST_F(KontenselektionTest, DamagedLayoutsAreIgnoredWithAWarning)
{
    // A layout is taken whole or not at all. "3\t120\t1\tKonto\t4S0S" describes one good column,
    // number 0, but sorts by column 4, so the three default columns come back. Leaving out the
    // sort part is no damage.
    const struct
    {
        const char *what;
        QByteArray stored;
        QStringList captions; // of the columns shown
        bool warned;
    } cases[] = {
        {"a good one",
         layout("8\t120\t0\tSuchbegriff\t3\t90\t1\tNummer\t1S1S"),
         {u"Suchbegriff"_s, u"Nummer"_s},
         false},
        {"a good one without sort part", layout("10\t200\t0\tName\t"), {u"Name"_s}, false},
        {"empty", "", {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s}, true},
        {"no layout at all", "Spalten=3", {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s}, true},
        {"widths only",
         layout("WO3\t10\t20\t30\t0S0S"),
         {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s},
         true},
        {"a tag that is no account field",
         layout("99\t120\t0\tUnsinn\t0S0S"),
         {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s},
         true},
        {"alignment out of range",
         layout("3\t120\t7\tKonto\t0S0S"),
         {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s},
         true},
        {"a width that is no number",
         layout("3\tbreit\t1\tKonto\t0S0S"),
         {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s},
         true},
        {"cut off in a column",
         layout("3\t120\t1\tKonto\t10\t200"),
         {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s},
         true},
        {"sorted by a column it does not have",
         layout("3\t120\t1\tKonto\t4S0S"),
         {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s},
         true},
        {"garbage after the sort part",
         layout("3\t120\t1\tKonto\t0S0Sxyz"),
         {u"Firma"_s, u"Konto"_s, u"Bezeichnung"_s},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetHKLocal(kSelectionSection, u"_KontenAuswahl2"_s, c.stored);
        // Set up before the dialog opens, because the stored layout is read and the warning traced
        // while the dialog is being created.
        TraceCapture trace;
        auto dlg = open(TValidLists::All(), 2);
        EXPECT_EQ(captionsOf(listOf(dlg.get())), c.captions);
        bool warned = false;
        // Counts a warning only if it names this tab's key, so other traces made while opening
        // have no influence.
        for (const auto &r : trace.OfKind(tkWarning))
            warned = warned || r.text.contains(u"_KontenAuswahl2"_s);
        EXPECT_EQ(warned, c.warned);
        // A damaged layout costs the stored columns, never the rows.
        EXPECT_EQ(listOf(dlg.get())->ItemsCount(), AuswahlSachkonten()->Count());
    }
}

TEST_F(KontenselektionTest, ChooserOffersTheFieldsOfTheTabAndRebuildsTheColumns)
{
    // The personal-account tabs know 56 fields and the general ledger 43. The chooser splits them
    // between its two lists, so the number is compared with the sum of both.
    const struct
    {
        int tab;
        int offered;
        QString notOffered; // a field that belongs to the other kind of tab only
    } cases[] = {{1, 56, u"PositionBWA"_s}, {0, 56, u"Kontenplan"_s}, {2, 43, u"Ort"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab);
        auto dlg = open(TValidLists::All(), c.tab);
        TDBListViewPreload *list = listOf(dlg.get());
        const int before = list->GetColumnWidth(2);
        const QString matchcode = KontoFieldProperties(ktoMatchcode).Name;
        QStringList offered, shown;
        // Prepared before the button handler is called, since the handler opens the chooser
        // modally and does not return until it is closed.
        TestSupport::DialogScript script({[&](QDialog *chooser) {
            auto *src = child<QListWidget>(chooser, u"SrcList"_s);
            auto *dst = child<QListWidget>(chooser, u"DstList"_s);
            for (int i = 0; i < src->count(); ++i)
                offered << src->item(i)->text();
            for (int i = 0; i < dst->count(); ++i)
                shown << dst->item(i)->text();
            // the matchcode is added and moved to the front, the company goes
            src->findItems(matchcode, Qt::MatchExactly).first()->setSelected(true);
            TestSupport::click(chooser, u"IncludeBtn"_s);
            // The added field stands last, behind company, account and name, at row 3. Three steps
            // up take it to row 0 and push the company to row 1.
            dst->setCurrentRow(3);
            for (int i = 0; i < 3; ++i)
                TestSupport::click(chooser, u"sbUp"_s);
            // Selects the company alone. Without clearing the selection the matchcode just moved
            // could be taken out along with it.
            dst->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
            TestSupport::click(chooser, u"ExcludeBtn"_s);
            TestSupport::click(chooser, u"btOK"_s);
        }});
        dlg->sbFeldauswahlClick();
        EXPECT_EQ(script.Seen(), QStringList{u"TfFeldauswahl"_s});
        EXPECT_EQ(offered.size() + shown.size(), c.offered);
        EXPECT_FALSE(offered.contains(c.notOffered));
        EXPECT_EQ(shown, (QStringList{KontoFieldProperties(ktoFirmennummer).Name,
                                      KontoFieldProperties(ktoKontonummer).Name,
                                      KontoFieldProperties(ktoBezeichnung).Name}));

        // the columns are rebuilt and show the new field of every row
        EXPECT_EQ(captionsOf(list), (QStringList{KontoFieldProperties(ktoMatchcode).DispName,
                                                 KontoFieldProperties(ktoKontonummer).DispName,
                                                 KontoFieldProperties(ktoBezeichnung).DispName}));
        EXPECT_EQ(list->Column(0)->Tag(), int(ktoMatchcode));
        // A field that was not shown before gets its standard width, while the name column, still
        // at position 2, keeps the width it had.
        EXPECT_EQ(list->GetColumnWidth(0), KontoFieldProperties(ktoMatchcode).Width);
        EXPECT_EQ(list->GetColumnWidth(2), before);
        const TKontenList &accounts = *dlg->Lists[std::size_t(c.tab)];
        ASSERT_EQ(list->ItemsCount(), accounts.Count());
        for (int r = 0; r < accounts.Count(); ++r)
            EXPECT_EQ(list->GetCellText(0, r), accounts.Items(r)->Matchcode);

        // kept in the settings for the tab: a new dialog shows the same columns
        const QString key = u"_KontenAuswahl"_s + QString::number(c.tab);
        EXPECT_EQ(GetHKLocal(kSelectionSection, key, QByteArray(), true),
                  list->BuildSaveString(false));
        const QStringList columns = columnsOf(list);
        // The first dialog is gone before the second opens, so the same columns can only come from
        // the settings.
        dlg.reset();
        auto again = open(TValidLists::All(), c.tab);
        EXPECT_EQ(columnsOf(listOf(again.get())), columns);
    }
}

TEST_F(KontenselektionTest, RowsAreBandedAndAccountsLockedTodayRed)
{
    auto dlg = TfKontenselektion::Create<TTestPicker>(nullptr, firma, TValidLists::All(), 2);
    const TKontenList &accounts = *AuswahlSachkonten();
    const int locked = indexOf(accounts, kGesperrt);
    ASSERT_GE(locked, 0);
    const QColor band(0xE0, 0xF8, 0xF8);
    for (int row = 0; row < accounts.Count(); ++row) {
        SCOPED_TRACE(row);
        // The handler is given a plain white and black palette for each row, so any colour that
        // differs afterwards was set by it.
        QPalette palette;
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        QBrush background;
        dlg->dblDataCustomDrawItem(row, palette, background);
        // Even rows are tinted and odd ones white, so the first row, 0, is tinted. The lock
        // changes the text colour alone and leaves the band as it is.
        EXPECT_EQ(background.color(), row % 2 == 1 ? QColor(Qt::white) : band);
        EXPECT_EQ(palette.color(QPalette::Text),
                  row == locked ? QColor(Qt::red) : QColor(Qt::black));
    }
    // the view paints through it: the blank end of a banded row's first cell
    TDBListViewPreload *list = listOf(dlg.get());
    dlg->show();
    QCoreApplication::processEvents();
    // Rows 2 and 3 are one tinted and one white row. The point 2 pixels from the cell's right edge
    // is clear of text, because the company column is left-aligned and holds just a short number.
    const QImage shot = list->viewport()->grab().toImage();
    const QRect cell = list->visualRect(list->model()->index(2, 0));
    EXPECT_EQ(shot.pixelColor(cell.right() - 2, cell.center().y()), band);
    const QRect white = list->visualRect(list->model()->index(3, 0));
    EXPECT_EQ(shot.pixelColor(white.right() - 2, white.center().y()), QColor(Qt::white));
}

// The pickers the invoice book derives: their own lists, tabs, fields and settings keys.
TEST_F(KontenselektionTest, CostObjectAndValueLinePickersUseTheirOwnListsAndKeys)
{
    readPickerLists();
    const auto &k = AuswahlKSTListen();
    const auto &w = AuswahlWZListen();
    ASSERT_GT(k[0].Count(), 1);
    ASSERT_GT(w[0].Count(), 1);

    // Builds the expected names in the order the chooser lists them, sorted by name without regard
    // to case, so the table can give the fields in any order.
    const auto names = [](const QList<TktoFields> &fields) {
        QStringList out;
        for (TktoFields f : fields)
            out << KontoFieldProperties(f).Name;
        std::sort(out.begin(), out.end(),
                  [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
        return out;
    };
    const struct
    {
        const char *what;
        std::function<std::unique_ptr<TfKontenselektion>()> make;
        QStringList tabs;
        QString key;
        QStringList fields;
        const TKontenList *list;
        QString title;
    } cases[] = {
        {"cost objects",
         [&] {
             return std::unique_ptr<TfKontenselektion>(
                 TfKontenselektion::Create<TKSTPicker>(nullptr, firma, TValidLists::All(), 1));
         },
         {u"KST"_s, u"KTR"_s, u"Geräte"_s, u"Aufträge"_s},
         u"__KSTKTRAuswahl1"_s,
         names({ktoFirmennummer, ktoSatzart, ktoKontonummer, ktoKontonummerAlpha, ktoMatchcode,
                ktoBezeichnung, ktoBuchSperrDatVon, ktoStatusAnz, ktoFreigabedatum, ktoGruppenschl1,
                ktoGruppenschl2, ktoHirarchiestufe}),
         &k[1],
         u"Auswahl KST/KTR..."_s},
        {"value lines",
         [&] {
             // Three of the six value-line tabs are allowed. Their identifiers stay 0, 1 and 4, so
             // the third tab shows list 4 and not list 2.
             return std::unique_ptr<TfKontenselektion>(
                 TfKontenselektion::Create<TWZPicker>(nullptr, firma, TValidLists{0, 1, 4}, 0));
         },
         {u"Primärkosten"_s, u"Betrag Mengenbewertung"_s, u"KST/KTR Summe"_s},
         u"__WZAuswahl0"_s,
         names({ktoFirmennummer, ktoSatzart, ktoKontonummer, ktoMatchcode, ktoBezeichnung,
                ktoStatusAnz, ktoSummenbildung}),
         &w[0],
         u"Auswahl Wertzeilen"_s},
    };
    {
        // An account dialog is shown first on purpose: its caption must not turn up on the derived
        // pickers that follow, which the title check at the end of each case looks at.
        auto accounts = open();
        TestSupport::runModal(*accounts, [](TfKontenselektion &) {});
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = c.make();
        EXPECT_EQ(tabsOf(dlg.get()), c.tabs);
        TDBListViewPreload *list = listOf(dlg.get());
        ASSERT_EQ(list->ItemsCount(), c.list->Count());
        // the personal keys go to the user's own section
        EXPECT_FALSE(GetHKLocal(kSelectionSection, c.key, QByteArray(), true).isEmpty());

        QStringList offered;
        TestSupport::DialogScript script({[&](QDialog *chooser) {
            // Moves the shown fields over to the others, so that the source list alone holds
            // everything on offer. The chooser is then rejected, and the picker keeps its columns.
            TestSupport::click(chooser, u"ExAllBtn"_s);
            auto *src = child<QListWidget>(chooser, u"SrcList"_s);
            for (int i = 0; i < src->count(); ++i)
                offered << src->item(i)->text();
            chooser->reject();
        }});
        dlg->sbFeldauswahlClick();
        EXPECT_EQ(offered, c.fields);

        // picked by its code: the row of that entry, and both keys come back
        const TKontenListItem *entry = c.list->Items(c.list->Count() - 1);
        // An entry with an alphanumeric code is looked up by that code, after the number has been
        // cleared so that it cannot select the row itself. One without a code is preset by its
        // number.
        if (!entry->KontonummerAlpha.isEmpty()) {
            dlg->SetKontoNr(0);
            dlg->SetKontoNrAlpha(entry->KontonummerAlpha);
            EXPECT_EQ(list->RowData(list->SelectedRow()), reinterpret_cast<qintptr>(entry));
        } else {
            dlg->SetKontoNr(entry->Kontonummer);
        }
        const TestSupport::ModalRun run = TestSupport::runModal(
            *dlg, [](TfKontenselektion &d) { TestSupport::click(&d, u"btOK"_s); });
        // No row was clicked in this run: the preset selection is enough for OK to take the entry.
        EXPECT_EQ(run.result, mrOk);
        EXPECT_EQ(dlg->KontoNr(), entry->Kontonummer);
        EXPECT_EQ(dlg->KontoNrAlpha(), entry->KontonummerAlpha);
        // shown after an account dialog: the translator keeps the picker's own caption
        EXPECT_EQ(dlg->windowTitle(), c.title);
    }
    // The pickers' keys were read above through the plain section name, yet they lie in a section
    // with the user's name in front.
    EXPECT_TRUE(HKLocalSectionExists(u"anna: "_s + kSelectionSection));
}

// Points the program's printer at a PDF file of its own.
QString printToPdf(const QString &name)
{
    const QString file = TestSupport::FreshDir(u"kontenselektion-print"_s) + u'/' + name;
    // The printer is shared by the whole program, so format and file must be set before each print
    // job; the next call points it at another file.
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(file);
    return file;
}

// The words of the printout's top line: its title.
QString printedTitle(const std::vector<PdfText::Word> &words)
{
    std::vector<PdfText::Word> top;
    for (const PdfText::Word &w : words) {
        if (w.page != 1)
            continue;
        // Finds the topmost line in one pass. With heights 50, 30, 30.4 and 80 the word at 30
        // discards the one at 50, 30.4 joins it as less than 1 away, and 80 is passed over.
        if (!top.empty() && w.y1 < top.front().y1 - 1)
            top.clear();
        if (top.empty() || w.y1 < top.front().y1 + 1)
            top.push_back(w);
    }
    // The words need not come in reading order, so the line is put together from left to right.
    std::sort(top.begin(), top.end(), [](const auto &a, const auto &b) { return a.x1 < b.x1; });
    QStringList texts;
    for (const PdfText::Word &w : top)
        texts << w.text;
    return texts.join(u' ');
}

// The printed texts of the column headed "Konto" (right-aligned under its header), page by
// page from the top.
QStringList printedNumbers(const std::vector<PdfText::Word> &words)
{
    // The header is looked up on each page, since a list may run over several and a cell is
    // matched with the header of its own page.
    const std::vector<PdfText::Word> headers = PdfText::find(words, u"Konto"_s);
    std::vector<PdfText::Word> cells;
    for (const PdfText::Word &w : words) {
        for (const PdfText::Word &h : headers) {
            // Below the header and with a right edge less than 3 units from it: for a header
            // ending at 200, a word ending at 198.5 belongs to the column and one ending at 204
            // does not.
            if (w.page == h.page && w.y1 > h.y2 && std::abs(w.x2 - h.x2) < 3)
                cells.push_back(w);
        }
    }
    std::stable_sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) {
        return a.page != b.page ? a.page < b.page : a.y1 < b.y1;
    });
    QStringList texts;
    for (const PdfText::Word &w : cells)
        texts << w.text;
    return texts;
}

TEST_F(KontenselektionTest, PrintButtonPrintsTheOpenTabsListUnderItsText)
{
    readPickerLists();
    auto &k = AuswahlKSTListen();
    TKSTKTRSource costObjects;
    for (std::size_t i = 0; i < costObjects.Lists.size(); ++i)
        costObjects.Lists[i] = &k[i];
    const struct
    {
        const char *what;
        std::function<std::unique_ptr<TfKontenselektion>()> make;
        // Identifiers of two tabs that both have rows, so that the second printout can show
        // whether title and list follow the open tab.
        int firstTab, secondTab;
    } cases[] = {
        {"accounts", [&] { return open(); }, 2, 0},
        {"cost objects",
         [&] {
             return std::unique_ptr<TfKontenselektion>(TfKontenselektion::Create<TfKSTKTRSelektion>(
                 nullptr, nullptr, TValidLists::All(), 0, costObjects));
         },
         0, 1},
        {"value lines",
         [&] {
             return std::unique_ptr<TfKontenselektion>(
                 TfKontenselektion::Create<TWZPicker>(nullptr, firma, TValidLists::All(), 0));
         },
         0, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = c.make();
        auto *button = child<QToolButton>(dlg.get(), u"sbPrint"_s);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisibleTo(dlg.get()));
        EXPECT_EQ(button->toolTip(), u"Kontenrahmen ausdrucken"_s);
        auto *tab = child<QTabBar>(dlg.get(), u"Tab"_s);
        TDBListViewPreload *list = listOf(dlg.get());
        dlg->GotoTabID(c.firstTab);
        // Starts empty, so the first title has to be a real text; after that it holds the previous
        // tab's title.
        QString before;
        for (const int id : {c.firstTab, c.secondTab}) {
            SCOPED_TRACE(id);
            // switched as the user does, on the tab bar
            for (int i = 0; i < tab->count(); ++i)
                if (tab->tabData(i).toInt() == id)
                    tab->setCurrentIndex(i);
            // The loop above looks for the identifier in the tab's data because position and
            // identifier need not agree. Changing the tab bar's index sends its change signal,
            // which has to bring the dialog to the new list.
            ASSERT_EQ(dlg->CurTabID(), id);
            ASSERT_GT(list->ItemsCount(), 0);
            const QString pdf = printToPdf(u"%1-%2.pdf"_s.arg(QString::fromLatin1(c.what)).arg(id));
            TestSupport::click(dlg.get(), u"sbPrint"_s);
            EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
            const std::vector<PdfText::Word> words = PdfText::pdfWords(pdf);
            const QString title = tab->tabText(tab->currentIndex());
            EXPECT_EQ(printedTitle(words), title);
            EXPECT_NE(title, before);
            before = title;
            // the rows as the list shows them, in its order
            const int konto = list->ColumnFromCaption(u"Konto"_s);
            ASSERT_GE(konto, 0);
            EXPECT_EQ(printedNumbers(words), column(list, konto));
        }
        // The result would be set by accepting or closing the dialog, so 0 shows that neither
        // happened while printing.
        EXPECT_EQ(dlg->result(), 0) << "printing leaves the dialog open";
    }
}

TEST_F(KontenselektionTest, PosXYPlacesTheDialogBelowTheControlInsideTheScreen)
{
    auto dlg = open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Measured with the window frame, because the expected positions at the screen's edges have to
    // leave room for it.
    const QSize size = dlg->frameGeometry().size();
    QWidget window;
    window.setGeometry(screen);
    auto *edit = new QLineEdit(&window);
    window.show();
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    // With room enough the dialog goes 4 pixels right of the control's left edge and 4 below its
    // bottom: 40 + 4 = 44 and 30 + 22 + 4 = 56. At an edge just the coordinate that would run out
    // is changed. QRect's right and bottom are the last pixels inside, hence the + 1.
    const struct
    {
        const char *what;
        QRect control;
        QPoint expected;
    } cases[] = {
        {"room enough", QRect(40, 30, 120, 22), origin + QPoint(44, 56)},
        {"at the right edge", QRect(screen.width() - 60, 30, 50, 22),
         QPoint(screen.right() + 1 - size.width(), origin.y() + 56)},
        {"at the bottom", QRect(40, screen.height() - 30, 120, 22),
         QPoint(origin.x() + 44, screen.bottom() + 1 - size.height())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        edit->setGeometry(c.control);
        dlg->PosXY(edit);
        EXPECT_EQ(dlg->pos(), c.expected);
    }
}

} // namespace
