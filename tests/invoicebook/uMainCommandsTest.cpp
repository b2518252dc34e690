// The main window's commands driven offscreen by the controls' names: which commands a
// user may give (rights, view, selection, the list a popup opens on), the date ranges on
// an injected day, the status workflow and the open-item actions on both engines with the
// rows before and after, failures that leave every row as it was, and the archive search
// started with an argument list.
#include "invoicebook/forms/uMain.h"

#include "common/CuttingProxy.h"
#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/AenderungAusgang.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/MainCommands.h"
#include "invoicebook/OpenItemActions.h"
#include "invoicebook/OpenItemList.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufHandOn.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uPhrases.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/DBListViewPreload.h"
#include "ui/uOOCalc.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

// One of the company's assignment texts, and one with an apostrophe, stored as it stands.
const QString kZuordnung = u"Rechnung prüfen"_s;
const QString kTextWithApostrophe = u"O'Neill Bau"_s;

// Bit numbers, not masks: rights() shifts a 1 by each of them. A test narrows what the user may do
// by passing a shorter list, and an empty list means no right at all.
const QList<int> kAllRights = {berStart, berEdit, berChef};

// Fixture that runs each test once per database engine, the parameter being the engine's name.
// SetUp opens a database and fills the process-wide state (table names, settings, client, rights),
// and open() then builds the main window on it. A test changes the member settings before open(),
// because open() is what hands them to the program; invoices inserted before open() are read with
// the window's first load.
class MainCommandsTest : public testing::TestWithParam<const char *>
{
protected:
    // A GTEST_FAIL here leaves only this function. GoogleTest then skips the test body but still
    // runs TearDown, so TearDown has to cope with a window that was never made. A derived SetUp
    // has to ask HasFatalFailure() itself before it goes on.
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"maincommands"_s));
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        // The invoice table's name depends on the engine, so the mapping is chosen once the
        // engine's kind is known and before any row is inserted. Statements that go through
        // MapTableNames later in the tests rely on it.
        UseInvoiceBookTableNames(engine.Kind);
        units = OpenMasterDataUnits(db);
        // The starting point is a program with these features switched on and all three rights
        // given. A test about a missing feature or right takes away just that one, so the cause of
        // a disabled command stays unambiguous.
        settings.Vorerfassung = true;
        settings.OPVerfolgung = true;
        settings.AlleBuchungsarten = true;
        settings.MeldungenAnzeigen = true;
        settings.LoeschenInHistorie = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        rights(kAllRights);
    }
    // The window goes first because it works on db and on the master data. The units are closed
    // only after that, and the datasource type, which is process-wide, is reset so that the next
    // test can choose another engine.
    void TearDown() override
    {
        window.reset();
        units.Close();
        ResetCurrentDatasourceType();
    }

    // Turns bit numbers into the rights mask, for example bits 0 and 2 into 1 + 4 = 5. The rights
    // are process-wide, so a window that is already open needs SetMainRights() or a reload before
    // its commands reflect them.
    static void rights(const QList<int> &bits)
    {
        std::uint32_t r = 0;
        for (int bit : bits)
            r |= 1u << bit;
        SetCurrentRights(TMORVEKBerechtigungen::FromBits(r));
    }

    // Applies the current settings, builds a window and switches it to the company. A second call
    // constructs the new window while the old one still exists and destroys the old one only with
    // the assignment, so references and list pointers taken from the earlier window are dead
    // afterwards.
    TfMain &open(int firma)
    {
        SetProgramSettings(settings);
        window = std::make_unique<TfMain>(db);
        // The company is set first and AdjustToCompany() follows, since the adjustment works from
        // the current company.
        window->SetCurrentFirma(GetCompanies()->ItemOf(firma));
        window->AdjustToCompany();
        return *window;
    }

    // A complete incoming invoice of company firma (status, transfer), one line on 1600.
    int invoice(const QString &status, int firma = 1, int uebergabeNr = 0, int gegenkonto = 1600)
    {
        // The voucher number comes from the counter, so two invoices of one test never share it:
        // the first gets 880001, the second 880002. Gross 119 contains 19 tax, and the single line
        // below carries the same amounts, so head and line agree.
        TRechnungRow kopf = InvoiceRows::Kopf(firma, 200070001, 119, 19, 880000 + ++counter);
        kopf.Status = status;
        // A transfer date is stored only together with a transfer number. The fixed 20240501 is
        // what the undo tests later look for when they check that the date outlives the number.
        kopf.UebergabeNr = uebergabeNr;
        kopf.UebergabeDat = uebergabeNr ? 20240501 : 0;
        kopf.Freigabe_ID = u" "_s;
        // The line is derived from the finished head. Passing 0 as gegenkonto yields an invoice
        // whose line lacks its contra account, which is how the tests make one incomplete.
        QList<TRechnungRow> zeilen = {InvoiceRows::Zeile(kopf, gegenkonto, 119, 19)};
        return InvoiceRows::Insert(db, kopf, zeilen);
    }

    // Looks an invoice up by its LfdNr, which the list keeps as row data. Row numbers shift
    // whenever the list reloads, so tests keep the LfdNr and ask again each time; -1 means the
    // invoice is not in the view shown at present.
    int rowOf(int lfdNr) const
    {
        TDBListViewPreload *v = window->dblVorerfasste();
        for (int r = 0; r < v->ItemsCount(); ++r) {
            if (v->RowData(r) == lfdNr)
                return r;
        }
        return -1;
    }
    // Gives -1 for an invoice that is not listed, so a comparison with an expected icon fails with
    // a readable value instead of reading a row that does not exist.
    int iconOf(int lfdNr) const
    {
        const int r = rowOf(lfdNr);
        return r < 0 ? -1 : window->dblVorerfasste()->Item(r)->ImageIndex();
    }
    // Replaces the selection by these invoices. The ASSERT returns from this helper only, not from
    // the test, so a missing invoice is reported here and the test carries on with the rows marked
    // so far.
    void select(const QList<int> &lfdNrs)
    {
        TDBListViewPreload *v = window->dblVorerfasste();
        v->ClearSelection();
        for (int lfdNr : lfdNrs) {
            const int r = rowOf(lfdNr);
            ASSERT_GE(r, 0) << lfdNr;
            v->SetRowSelected(r, true);
        }
    }
    // The first rows of the list showing the icons, in that order.
    void selectIcons(const QList<int> &icons)
    {
        TDBListViewPreload *v = window->dblVorerfasste();
        v->ClearSelection();
        // Rows already taken are remembered so that a repeated icon means a further row: {0, 0}
        // takes the first two rows showing icon 0, not the same one twice. The rows are marked
        // only after every icon was found.
        QList<int> used;
        for (int icon : icons) {
            int found = -1;
            for (int r = 0; r < v->ItemsCount() && found < 0; ++r) {
                if (v->Item(r)->ImageIndex() == icon && !used.contains(r))
                    found = r;
            }
            ASSERT_GE(found, 0) << "no row with icon " << icon;
            used << found;
        }
        for (int r : used)
            v->SetRowSelected(r, true);
    }
    bool enabled(const char16_t *name) const { return enabled(QString::fromUtf16(name)); }
    // Tool buttons are tried first, menu actions second, so one list of names can cover both
    // kinds. A name that belongs to neither records a failure and counts as disabled; without that
    // failure a misspelt name would pass every check that expects "disabled".
    bool enabled(const QString &n) const
    {
        if (auto *b = window->findChild<QToolButton *>(n))
            return b->isEnabled();
        auto *a = window->findChild<QAction *>(n);
        EXPECT_NE(a, nullptr) << n.toStdString();
        return a && a->isEnabled();
    }
    // Runs a statement that yields one number on the fixture's own connection, so it sees what the
    // window's commands left in the database.
    int count(const QString &sql) { return InvoiceRows::Scalar(db, sql); }
    bool rowsEmpty() const { return window->dblVorerfasste()->ItemsCount() == 0; }
    void historie(bool on)
    {
        // The button toggles, so it is clicked only when its state differs from the wanted one. A
        // real click is used because setChecked() would not emit clicked(). When the view is
        // already right nothing happens, and in particular the list is not reloaded.
        QToolButton *hist = child<QToolButton>(window.get(), u"sbHist"_s);
        if (hist->isChecked() != on)
            hist->click();
    }

    // Member order matters for destruction: the window is declared after the database, the engine,
    // the units and the settings, and therefore goes before them even if TearDown did not run.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TMasterDataUnits units;
    TProgramSettings settings;
    std::unique_ptr<TfMain> window;
    // Counts the invoices inserted by this test and is never reset within it, so a test that loops
    // over several rounds still gets a new voucher number for each one.
    int counter = 0;
};

// ---- Which commands may be given ---------------------------------------------------------

struct TEnablingCase
{
    const char *name;
    QList<int> rights;
    bool historie;
    QList<int> icons; // the rows selected, by the icon they show
    // the commands enabled; every other command of kCommands is disabled
    QStringList on;
};

// Each case compares this whole list, so a command that is enabled by mistake shows up just as one
// that is missing. The names beginning with m are menu entries that go along with the button of
// the same action.
const QStringList kCommands = {
    u"tbInsert"_s,    u"tbEdit"_s,   u"tbDelete"_s, u"sbCopy"_s,   u"tbCheckedVorerfasste"_s,
    u"tbHandOnPre"_s, u"tbHandOn"_s, u"tbLock"_s,   u"sbToFibu"_s, u"sbDeleteHist"_s,
    u"sbHist"_s,      u"tbPrint"_s,  u"mInsert"_s,  u"mDelete"_s,  u"mCopy"_s,
    u"tbFirma"_s};

// Expected sets are built up in steps (always, viewing, editing, all), and each case adds what its
// selection allows. That way a row of the table reads as the rule it stands for: deletion and
// copying depend on the selection, the transfer on the chief right, the rest on the view and the
// remaining rights.
TEST_P(MainCommandsTest, EnablingFollowsRightsViewAndSelection)
{
    const QList<int> start = {berStart};
    const QList<int> edit = {berStart, berEdit};
    const QStringList always = {u"tbFirma"_s};
    // tbEdit belongs to viewing and not to editing: without the edit right the command still opens
    // the editor, only read-only.
    const QStringList viewing = always + QStringList{u"tbEdit"_s, u"sbHist"_s, u"tbPrint"_s};
    const QStringList editing =
        viewing + QStringList{u"tbInsert"_s,    u"mInsert"_s,  u"tbCheckedVorerfasste"_s,
                              u"tbHandOnPre"_s, u"tbHandOn"_s, u"tbLock"_s};
    const QStringList all = editing + QStringList{u"sbToFibu"_s};
    const QStringList deleting = {u"tbDelete"_s, u"mDelete"_s};
    const QStringList copying = {u"sbCopy"_s, u"mCopy"_s};
    // In the history the commands that change captured invoices drop out. tbLock remains because
    // it works on the open items, which the history switch does not concern.
    const QStringList historyAll = viewing + QStringList{u"tbLock"_s};
    // Icons in the cases: 0 captured, 1 checked, 3 transferred, 4 reversed. With {0, 0} deletion
    // stays and copying goes, since only a single invoice can be copied. With {3, 3} tbDelete goes
    // too, because in the history it reverses, and that also takes exactly one invoice.
    const QList<TEnablingCase> cases = {
        {"AllRightsOneCaptured", kAllRights, false, {0}, all + deleting + copying},
        {"TwoCapturedDeleteNoCopy", kAllRights, false, {0, 0}, all + deleting},
        {"CheckedIsNeitherDeletedNorReversed", kAllRights, false, {1}, all + copying},
        {"NothingSelected", kAllRights, false, {}, all},
        {"WithoutEditNothingChanges", start, false, {0}, viewing},
        {"WithoutChiefNoTransfer", edit, false, {0}, editing + deleting + copying},
        {"TransferredAloneIsReversed",
         kAllRights,
         true,
         {3},
         historyAll + deleting + copying + QStringList{u"sbDeleteHist"_s}},
        {"TwoTransferredAreNotReversed",
         kAllRights,
         true,
         {3, 3},
         historyAll + QStringList{u"sbDeleteHist"_s}},
        {"TransferredWithoutChief", edit, true, {3}, historyAll + copying},
        {"ReversedIsOnlyCopied",
         kAllRights,
         true,
         {4},
         historyAll + copying + QStringList{u"sbDeleteHist"_s}},
        // without the start right the list is empty
        {"NoRights", {}, false, {}, always},
    };
    // a transferred and a reversed invoice of the company in its history
    const int transferred = invoice(u"3"_s, 1, 55);
    invoice(u"3"_s, 1, 55);
    // The first invoice is reversed before the window opens, so the history holds one that shows
    // icon 4 next to the second, which keeps icon 3.
    CopyOrReverseBeleg(db, transferred, cmReverse);
    TfMain &w = open(1);
    for (const TEnablingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The order counts: the rights come first because switching the view loads the list under
        // them, the selection needs the loaded list, and SetMainRights() derives the command
        // states from all three at the end.
        rights(c.rights);
        historie(c.historie);
        selectIcons(c.icons);
        w.SetMainRights();
        for (const QString &name : kCommands) {
            // One comparison checks both directions: a listed command must be enabled and an
            // unlisted one must be disabled.
            EXPECT_EQ(enabled(name), c.on.contains(name)) << name.toStdString();
        }
    }
}

// The setting governs only sbDeleteHist. tbDelete stays enabled on the same transferred invoice
// because in the history it stands for the reversal, which deletes nothing from it.
TEST_P(MainCommandsTest, HistoryDeletionNeedsTheSetting)
{
    settings.LoeschenInHistorie = false;
    invoice(u"3"_s, 1, 56);
    TfMain &w = open(1);
    historie(true);
    selectIcons({3});
    w.SetMainRights();
    EXPECT_FALSE(enabled(u"sbDeleteHist"));
    EXPECT_TRUE(enabled(u"tbDelete"));
}

TEST_P(MainCommandsTest, ButtonsShownByWhatTheProgramIsSetUpFor)
{
    const struct
    {
        bool vorerfassung, archiv;
    } cases[] = {{true, false}, {true, true}, {false, true}};
    for (const auto &c : cases) {
        // The trace shows the case as a number: capture counts 2 and archive 1, so the three cases
        // read 2, 3 and 1.
        SCOPED_TRACE(c.vorerfassung * 2 + c.archiv);
        settings.Vorerfassung = c.vorerfassung;
        settings.Archivsystem = c.archiv;
        TfMain &w = open(1);
        // isVisible() is false for every child of a window that was not shown, so without this
        // call the expectations of a visible button could not hold.
        w.show();
        for (const char16_t *name : {u"tbInsert", u"tbEdit", u"tbDelete"})
            EXPECT_EQ(child<QToolButton>(&w, QString::fromUtf16(name))->isVisible(),
                      c.vorerfassung);
        EXPECT_EQ(child<QToolButton>(&w, u"sbArchiv"_s)->isVisible(), c.archiv);
        // Each round gets a window of its own, and the old one is gone before the settings of the
        // next round are changed.
        window.reset();
    }
}

// The archive button shows the archive system's picture from the server folder; without it
// the window opens all the same and the trace says why.
TEST_P(MainCommandsTest, TheArchiveButtonsPictureComesFromTheServerFolder)
{
    settings.Archivsystem = true;
    // The server folder is process-wide. The guard puts it back even when an ASSERT leaves the
    // test early, so later tests do not look into this test's folder.
    const QString before = ServerDirectory();
    const auto restore = qScopeGuard([&] { SetServerDirectory(before); });
    // Keeps only the warnings that begin with the window's creation step, so an unrelated warning
    // in the trace neither breaks the count of one nor hides a missing message.
    const auto warnings = [](TraceCapture &trace) {
        QStringList texts;
        for (const TraceRec::Decoded &r : trace.OfKind(tkWarning))
            if (r.text.startsWith(u"TMain.FormCreate"_s))
                texts << r.text;
        return texts;
    };
    const QString server = TestSupport::FreshDir(u"archivbild"_s);
    SetServerDirectory(server);
    {
        // The capture lives in a block of its own, together with the first window. The second
        // capture further down therefore holds only what the second window reported.
        TraceCapture trace;
        TfMain &w = open(1);
        EXPECT_TRUE(child<QToolButton>(&w, u"sbArchiv"_s)->icon().isNull());
        const QStringList seen = warnings(trace);
        ASSERT_EQ(seen.size(), 1);
        // (the trace shows the line breaks before the reason as blanks)
        EXPECT_TRUE(
            seen[0].startsWith(u"TMain.FormCreate: Icon für Archiv konnte nicht gelesen werden:"_s))
            << seen[0].toStdString();
        EXPECT_TRUE(seen[0].contains(u"Archiv/Archiv.bmp"_s)) << seen[0].toStdString();
        window.reset();
    }
    // QImage::save() creates no folders, so the Archiv folder has to exist before the picture is
    // written. The file is saved under the path the program itself computes, and that path is
    // compared with the expected one afterwards.
    QDir().mkpath(server + u"/Archiv"_s);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(ArchivBildDatei(), "BMP"));
    EXPECT_EQ(ArchivBildDatei(), server + u"/Archiv/Archiv.bmp"_s);
    TraceCapture trace;
    TfMain &w = open(1);
    EXPECT_FALSE(child<QToolButton>(&w, u"sbArchiv"_s)->icon().isNull());
    EXPECT_TRUE(warnings(trace).isEmpty());
}

// First the lock: 15 May 2024 lies within 1 to 31 May, so the command has to stop at its message.
// Then the lock is taken away in the same window, which shows that it alone was the reason.
TEST_P(MainCommandsTest, NewInvoiceRefusedWhileTheFiscalYearIsLocked)
{
    TfMain &w = open(1);
    // The window asks this function for the current day, so the result does not depend on the day
    // the tests run.
    w.Today = [] { return EncodeDate(2024, 5, 15); };
    TGeschJahrListItem *gj = w.CurrentFirma()->AktuellesGJ();
    ASSERT_NE(gj, nullptr);
    gj->SperrdatumVon = EncodeDate(2024, 5, 1);
    gj->SperrdatumBis = EncodeDate(2024, 5, 31);
    int dialogs = 0;
    {
        // A dialog should not appear at all here. The script is present so that one opened by
        // mistake is counted and closed at once instead of blocking the test in its modal loop.
        TestSupport::DialogScript script({[&](QDialog *dlg) {
            ++dialogs;
            dlg->reject();
        }});
        TestSupport::Responder().Reset();
        w.tbInsertClick();
    }
    EXPECT_EQ(dialogs, 0) << "no editor";
    EXPECT_EQ(
        TestSupport::Responder().Texts(),
        QStringList{u"Buchen in der Firma 1 ist gesperrt. Sperrdatum: 01.05.2024-31.05.2024"_s});

    // unlocked: the editor opens on a new invoice of the company
    gj->SperrdatumVon = gj->SperrdatumBis = 0;
    bool appending = false;
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *editor = qobject_cast<TfEditRechnung *>(dlg);
        ASSERT_NE(editor, nullptr);
        // Both conditions count: the editor must be appending, so not on an existing row, and it
        // must be writable.
        appending = editor->IsAppending && !editor->IsReadOnly;
        dlg->reject();
    }});
    TestSupport::Responder().Reset();
    w.tbInsertClick();
    EXPECT_TRUE(appending);
}

TEST_P(MainCommandsTest, RefreshingTheAccountsReadsThemAnew)
{
    TfMain &w = open(1);
    // Looks the account up anew at each call instead of holding the pointer, since the refresh
    // under test replaces what was read. The fallback text lets the first assertion tell a missing
    // account from an unchanged name.
    const auto name = [] {
        const TKontenListItem *account = FindKontoItem(1, 1600, 7);
        return account ? account->Bezeichnung.trimmed() : u"(keins)"_s;
    };
    const QString before = name();
    ASSERT_NE(before, u"(keins)"_s);
    // The name is changed directly in the database, past the window. Whether the window shows the
    // old or the new name afterwards therefore tells whether the command read the accounts again.
    // Table and column names differ between the two engines.
    db.Execute(engine.Kind == dtMySQL
                   ? u"UPDATE Sachkonto SET Bezeichnung = 'Neu benannt' WHERE Firmennummer = 1 "
                     u"AND Sachkonto_NR = 1600"_s
                   : u"UPDATE FBSAC SET KURZBEZEICHN = 'Neu benannt' WHERE FIRMENNUMMER = 1 AND "
                     u"SACHKONTO_NR = 1600"_s);
    // a reload of the lists keeps what the company switch read
    w.mRefreshClick();
    EXPECT_EQ(name(), before);
    TestSupport::Responder().Reset();
    w.Kontenstammaktualisieren1Click();
    EXPECT_EQ(name(), u"Neu benannt"_s);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    // The refresh must not leave the invoice list empty as a side effect.
    EXPECT_FALSE(rowsEmpty());
}

TEST_P(MainCommandsTest, SpreadsheetExportAndColumnChooserTakeTheFocusedList)
{
    TfMain &w = open(1);
    w.show();
    // A widget gets keyboard focus only in the active window. Offscreen nobody activates it, so
    // the test does; otherwise setFocus() would have no effect on which list the commands take.
    QApplication::setActiveWindow(&w);
    QStringList files;
    // Stands in for the program that opens a workbook: it notes the file and reports success, so
    // no spreadsheet starts and no question about saving follows. The opener is process-wide,
    // hence the guard that restores the previous one.
    const TSpreadsheetOpener before = SetSpreadsheetOpener([&](const QString &file) {
        files << file;
        return true;
    });
    const auto restore = qScopeGuard([&] { SetSpreadsheetOpener(before); });
    w.dblRech()->setFocus();
    child<QToolButton>(&w, u"sbOLEtoExcel"_s)->click();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(w.dblRech()->windowTitle(), u"OP-Verfolgung"_s);
    // The export has to have written a workbook with content; a size above 1000 bytes rules out an
    // empty or merely created file.
    EXPECT_GT(QFileInfo(files[0]).size(), 1000);
    w.dblVorerfasste()->setFocus();
    child<QToolButton>(&w, u"sbOLEtoExcel"_s)->click();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(w.dblVorerfasste()->windowTitle(), u"Lumerantis"_s);

    // the chooser of the open items; cancelled, the columns stay
    const int columns = w.dblRech()->ColumnCount();
    QString chosenFor;
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        chosenFor = dlg->objectName();
        dlg->reject();
    }});
    w.dblRech()->setFocus();
    QAction *setFields = w.findChild<QAction *>(u"mSetFields"_s);
    ASSERT_NE(setFields, nullptr);
    // The entry is enabled only while a list has the focus. The states are recomputed after the
    // focus moved, because trigger() does nothing on a disabled action.
    w.UpdateCommandStates();
    ASSERT_TRUE(setFields->isEnabled());
    setFields->trigger();
    EXPECT_FALSE(chosenFor.isEmpty());
    EXPECT_EQ(w.dblRech()->ColumnCount(), columns);
}

// Drives the shortcuts through real key events sent to the list, so the path from key to command
// is covered as well as the command itself.
TEST_P(MainCommandsTest, KeysOfTheInvoiceList)
{
    const int head = invoice(u"0"_s);
    TfMain &w = open(1);
    w.show();
    QApplication::setActiveWindow(&w);
    TDBListViewPreload *v = w.dblVorerfasste();
    v->setFocus();
    select({head});
    // Marking and focus are separate states of the list. Both are put on the invoice, so the keys
    // find it whether their command goes by the marked rows or by the focused one.
    v->SetFocusedRow(rowOf(head));
    w.SetMainRights();

    // Delete asks for the deletion; declined, the invoice stays
    TestSupport::Responder().Reset();
    // Answers are used up in order, one per question. Here the only question is declined, so the
    // row must still be readable with its own number; a deleted row would read back as -1.
    TestSupport::Responder().answers = {mrNo};
    QTest::keyClick(v, Qt::Key_Delete);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Wollen Sie die markierten Belege löschen?"_s});
    EXPECT_EQ(InvoiceRows::Row(db, head).LfdNr, head);

    // Enter edits the invoice, Insert starts a new one
    QList<bool> appending;
    // One handler per expected dialog, used in the order in which they open: the first meets the
    // editor from Enter on the existing invoice, the second the one from Insert. The list of flags
    // must therefore read false, true.
    TestSupport::DialogScript script({[&](QDialog *dlg) {
                                          auto *e = qobject_cast<TfEditRechnung *>(dlg);
                                          ASSERT_NE(e, nullptr);
                                          appending << e->IsAppending;
                                          dlg->reject();
                                      },
                                      [&](QDialog *dlg) {
                                          auto *e = qobject_cast<TfEditRechnung *>(dlg);
                                          ASSERT_NE(e, nullptr);
                                          appending << e->IsAppending;
                                          dlg->reject();
                                      }});
    QTest::keyClick(v, Qt::Key_Return);
    QTest::keyClick(v, Qt::Key_Insert);
    EXPECT_EQ(appending, (QList<bool>{false, true}));
}

// The counterpart to tbEdit being enabled for viewers: the command is allowed, but the editor it
// opens must not let the invoice be changed.
TEST_P(MainCommandsTest, WithoutEditTheEditorOpensReadOnly)
{
    rights({berStart});
    const int head = invoice(u"0"_s);
    TfMain &w = open(1);
    select({head});
    bool opened = false;
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *editor = qobject_cast<TfEditRechnung *>(dlg);
        ASSERT_NE(editor, nullptr);
        opened = true;
        EXPECT_TRUE(editor->IsReadOnly);
        dlg->reject();
    }});
    w.tbEditClick();
    EXPECT_TRUE(opened);
}

// What a popup menu shows: its visible entries in order, "-" for a divider and " (aus)"
// after a disabled entry.
QStringList popupShown()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // A missing menu becomes a text of its own, so the comparison fails with a clear value instead
    // of a null pointer being used.
    if (!menu)
        return {u"(kein Menü)"_s};
    QStringList shown;
    for (QAction *a : menu->actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator())
            shown << u"-"_s;
        else
            shown << a->text() + (a->isEnabled() ? QString() : u" (aus)"_s);
    }
    // The menu is closed after reading; left open, it would still be the active popup when the
    // next case asks for one.
    menu->close();
    return shown;
}

// Each case sets rights, view and selection, right-clicks the list and compares the menu as one
// string joined with "|". It thus checks the order, the dividers, the hidden entries and the
// greyed ones in a single comparison.
TEST_P(MainCommandsTest, PopupEntriesFollowTheListItOpensOn)
{
    invoice(u"3"_s, 1, 57);
    invoice(u"3"_s, 1, 57);
    TfMain &w = open(1);
    w.show();
    QApplication::setActiveWindow(&w);
    // The focus is moved before the event because the menu depends on the list that has it.
    // sendEvent() delivers the event at once, and the menu is still open when it returns, so
    // popupShown() can read it.
    const auto rightClick = [](TDBListViewPreload *list) {
        list->setFocus();
        const QPoint at(8, 8);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        return popupShown();
    };
    // The texts contain the mnemonic "&" as the actions carry it. An entry that does not apply is
    // either left out or marked " (aus)", and the cases distinguish the two: without the chief
    // right the move to the history is gone, while the checked mark is only greyed.
    const QString ops = u"&Sperrvermerk setzen|Sperrvermerk &entfernen|&Rechnungen als geprüft "
                        u"markieren|&Firma setzen|-|Felder einstellen"_s;
    const QString opsNone = u"&Firma setzen|-|Felder einstellen"_s;
    const QString invoices = u"&Rechnungen als geprüft markieren|Rechnung in die &Historie "
                             u"schieben|-|&Beleg drucken|-|&Firma setzen|-|Felder einstellen"_s;
    const struct
    {
        const char *name;
        QList<int> rights;
        bool openItems; // the open-item list, else the invoices
        bool historie;
        int rows;
        QString shown;
    } cases[] = {
        {"OpenItemsSelected", kAllRights, true, false, 2, ops},
        {"OpenItemsNoneSelected", kAllRights, true, false, 0, opsNone},
        {"OpenItemsWithoutEdit", {berStart}, true, false, 2, opsNone},
        {"InvoicesSelected", kAllRights, false, false, 1, invoices},
        {"InvoicesWithoutChief",
         {berStart, berEdit},
         false,
         false,
         1,
         u"&Rechnungen als geprüft markieren (aus)|-|&Beleg drucken|-|&Firma setzen|-|Felder "
         u"einstellen"_s},
        {"InvoicesNoneSelected", kAllRights, false, false, 0,
         u"-|&Beleg drucken (aus)|-|&Firma setzen|-|Felder einstellen"_s},
        {"HistoryOneSelected", kAllRights, false, true, 1,
         u"&Rechnungen als geprüft markieren (aus)|-|&Beleg drucken|-|&Firma setzen|-|&Übergabe "
         u"rückgängig|-|Felder einstellen"_s},
        {"HistoryTwoSelected", kAllRights, false, true, 2,
         u"&Rechnungen als geprüft markieren (aus)|-|&Beleg drucken|-|&Firma setzen|-|&Übergabe "
         u"rückgängig (aus)|-|Felder einstellen"_s},
        {"NoRights",
         {},
         false,
         false,
         0,
         u"-|&Beleg drucken (aus)|-|&Firma setzen (aus)|-|Felder "
         u"einstellen"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rights(c.rights);
        historie(c.historie);
        TDBListViewPreload *list = c.openItems ? w.dblRech() : w.dblVorerfasste();
        // Guards the loop below: with fewer rows than the case needs, the selection would be
        // smaller than its name says and the menu would be judged for the wrong situation.
        ASSERT_GE(list->ItemsCount(), c.rows);
        list->ClearSelection();
        for (int r = 0; r < c.rows; ++r)
            list->SetRowSelected(r, true);
        EXPECT_EQ(rightClick(list).join(u'|'), c.shown);
    }
}

// ---- Date ranges ---------------------------------------------------------------------------

TEST_P(MainCommandsTest, DateRangesFromTheInjectedDay)
{
    TfMain &w = open(1);
    // Tag 2 on 1 March 2024 has to reach 29 February. Tag 4 on 31 March has to give the whole of
    // February although February has no 31st, and in January it has to go back to December of the
    // year before. Tag 5 gives the current year, except on 1 January, when it still gives the year
    // just ended: 1 January 2024 yields 2023, 2 January yields 2024.
    const struct
    {
        int tag;
        TDateTime today;
        const char16_t *von, *bis;
    } cases[] = {
        {1, EncodeDate(2024, 3, 14), u"14.03.2024", u"14.03.2024"},
        {2, EncodeDate(2024, 3, 1), u"29.02.2024", u"29.02.2024"},
        {3, EncodeDate(2024, 2, 10), u"01.02.2024", u"29.02.2024"},
        {4, EncodeDate(2024, 3, 31), u"01.02.2024", u"29.02.2024"},
        {4, EncodeDate(2024, 1, 15), u"01.12.2023", u"31.12.2023"},
        {5, EncodeDate(2024, 1, 1), u"01.01.2023", u"31.12.2023"},
        {5, EncodeDate(2024, 1, 2), u"01.01.2024", u"31.12.2024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        w.Today = [&c] { return c.today; };
        // The tag is passed directly, as the menu entry would pass it; the result is read from the
        // two date fields of the window.
        w.AktuellesJahr1Click(c.tag);
        EXPECT_EQ(child<QLineEdit>(&w, u"edVon"_s)->text(), QString::fromUtf16(c.von));
        EXPECT_EQ(child<QLineEdit>(&w, u"edBis"_s)->text(), QString::fromUtf16(c.bis));
    }
}

// ---- The status workflow -----------------------------------------------------------------

TEST_P(MainCommandsTest, CheckingTwoAndOneIncompleteKeepsTheListAndShowsTheMarks)
{
    const int a = invoice(u"0"_s);
    const int incomplete = invoice(u"0"_s, 1, 0, 0);
    const int b = invoice(u"0"_s);
    TfMain &w = open(1);
    select({a, incomplete, b});
    TestSupport::Responder().Reset();
    // The argument chooses the target: false toggles between checked and not checked, true moves
    // the invoices to the history.
    w.tbCheckedVorerfassteClick(false);
    // Statuses() lists the head first and then its lines, so two equal values mean that the line
    // was changed together with its head.
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"1"_s, u"1"_s}));
    EXPECT_EQ(InvoiceRows::Statuses(db, b), (QStringList{u"1"_s, u"1"_s}));
    EXPECT_EQ(InvoiceRows::Statuses(db, incomplete), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(InvoiceRows::Row(db, a).Freigabe_ID.trimmed(), UserKuerzel());
    // not reloaded: the icons this window gave them
    EXPECT_EQ(iconOf(a), 2);
    EXPECT_EQ(iconOf(b), 2);
    EXPECT_EQ(iconOf(incomplete), 5);
    // Only the invoice that failed is unmarked, which leaves the handled ones selected.
    EXPECT_FALSE(w.dblVorerfasste()->RowSelected(rowOf(incomplete)));
    const QStringList texts = TestSupport::Responder().Texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], u"Wollen Sie die markierten Rechnungen als geprüft kennzeichnen?"_s);
    EXPECT_TRUE(texts[1].startsWith(u"Einige Buchungen haben unvollständige Daten"_s));
    // and names the invoice, its line and the field
    const double beleg = InvoiceRows::Row(db, incomplete).Belegnummer;
    // The account appears as number and kind: 200070001 is split into 70001 and the leading digit
    // 2, hence "70001.2". The number of the voucher is printed without decimals.
    EXPECT_TRUE(texts[1].endsWith(Format(u"\r\n\r\nBeleg %.0f (Konto 70001.2), Zeile 1: "
                                         u"fehlendes Gegenkonto"_s,
                                         {beleg})))
        << texts[1].toStdString();

    // the first item decides: both become not checked again, and the list is reloaded
    select({a, b});
    TestSupport::Responder().Reset();
    w.tbCheckedVorerfassteClick(false);
    EXPECT_EQ(
        TestSupport::Responder().Texts(),
        QStringList{u"Wollen Sie die markierten Rechnungen als nicht geprüft kennzeichnen?"_s});
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(iconOf(a), 0);
    EXPECT_EQ(iconOf(b), 0);
}

// The move takes a captured and a checked invoice alike, so the status before it does not matter.
// Both end with status 3 and leave the current list.
TEST_P(MainCommandsTest, MovingToTheHistoryAsksTwiceAndTakesTheRowsOut)
{
    const int a = invoice(u"0"_s);
    const int b = invoice(u"1"_s);
    TfMain &w = open(1);
    select({a, b});
    TestSupport::Responder().Reset();
    w.tbCheckedVorerfassteClick(true);
    EXPECT_EQ(TestSupport::Responder().messages.size(), 2);
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"3"_s, u"3"_s}));
    EXPECT_EQ(InvoiceRows::Statuses(db, b), (QStringList{u"3"_s, u"3"_s}));
    EXPECT_EQ(rowOf(a), -1);
    EXPECT_EQ(rowOf(b), -1);

    // declining the second question changes nothing
    const int c = invoice(u"0"_s);
    // The row was inserted past the window, so the list has to be loaded again before the invoice
    // can be marked.
    w.LoadPreCapturedInvoices(true);
    select({c});
    TestSupport::Responder().Reset();
    // The first question is accepted and the second declined, which shows that nothing is written
    // between the two.
    TestSupport::Responder().answers = {mrYes, mrNo};
    w.tbCheckedVorerfassteClick(true);
    EXPECT_EQ(InvoiceRows::Statuses(db, c), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(iconOf(c), 0);
}

// Follows one invoice through the whole cycle: transferred (3), reversed (4) with a new
// counter-invoice in the current list, and back to 3 once that counter-invoice is deleted. The
// link between the two is the source's LfdNr stored in Herkunft.
TEST_P(MainCommandsTest, ReversingATransferredInvoiceAndDeletingTheReversal)
{
    const int source = invoice(u"3"_s, 1, 61);
    TfMain &w = open(1);
    historie(true);
    select({source});
    w.SetMainRights();
    ASSERT_TRUE(enabled(u"tbDelete"));
    TestSupport::Responder().Reset();
    w.tbDeleteClick();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Wollen Sie die markierte Buchung stornieren?"_s});
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"4"_s, u"4"_s}));
    EXPECT_EQ(iconOf(source), 4) << "the history shows the reversed invoice";
    // Heads carry 0 in KopfsatzLfdNr while lines carry the number of their head, so the highest
    // LfdNr among the zeros is the invoice added last.
    const int reversal = count(u"SELECT MAX(LfdNr) FROM  LMRechnungen WHERE KopfsatzLfdNr = 0"_s);
    const TRechnungRow r = InvoiceRows::Row(db, reversal);
    EXPECT_EQ(r.Herkunft.trimmed(), QString::number(source));
    EXPECT_EQ(r.Buchungsschluessel, 96);
    // The amount of the reversal stays positive and equal to the source's 119; the reversal does
    // not work by a negative sign.
    EXPECT_DOUBLE_EQ(r.Bruttobetrag, 119);
    EXPECT_EQ(InvoiceRows::Statuses(db, reversal), (QStringList{u"0"_s, u"0"_s}));

    // the reversal is in the current list; deleting it returns the source to the history
    historie(false);
    select({reversal});
    w.SetMainRights();
    ASSERT_TRUE(enabled(u"tbDelete"));
    TestSupport::Responder().Reset();
    w.tbDeleteClick();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Wollen Sie die markierten Belege löschen?"_s});
    // A row that does not exist reads back with LfdNr -1. The lines are checked separately, since
    // a head deleted on its own would leave them behind.
    EXPECT_EQ(InvoiceRows::Row(db, reversal).LfdNr, -1);
    EXPECT_TRUE(InvoiceRows::Lines(db, reversal).isEmpty());
    EXPECT_EQ(rowOf(reversal), -1);
    EXPECT_EQ(InvoiceRows::Statuses(db, source), (QStringList{u"3"_s, u"3"_s}));
}

// An undo works on the transfer number, not on the marked rows. One invoice of company 1 is
// marked, yet the invoice of company 2 with the same number 77 must change too, and number 78 must
// not.
TEST_P(MainCommandsTest, UndoingATransferCoversEveryCompanyAndKeepsItsDate)
{
    const int mine = invoice(u"3"_s, 1, 77);
    const int other = invoice(u"3"_s, 2, 77);
    const int unrelated = invoice(u"3"_s, 1, 78);
    TfMain &w = open(1);
    historie(true);
    select({mine});
    TestSupport::Responder().Reset();
    w.mUndoFibuTransferClick();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Wollen Sie die Übergabe Nummer [77] rückgängig machen?"_s});
    for (int head : {mine, other}) {
        // After the undo the status is 2 and the number is cleared to 0, so the invoices can go
        // into a new transfer. The date stays as it was written by the first one.
        EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"2"_s, u"2"_s}));
        EXPECT_EQ(InvoiceRows::Row(db, head).UebergabeNr, 0);
        EXPECT_EQ(InvoiceRows::Row(db, head).UebergabeDat, 20240501);
    }
    EXPECT_EQ(rowOf(mine), -1) << "back in the current list";
    EXPECT_EQ(InvoiceRows::Statuses(db, unrelated), (QStringList{u"3"_s, u"3"_s}));

    // declining the undo leads to the reactivation
    select({unrelated});
    TestSupport::Responder().Reset();
    // The same command offers two ways back: declining the undo brings the second question.
    // Reactivating touches only the marked invoice and sets it to 0, so it has to be checked
    // again, whereas the undo leaves 2.
    TestSupport::Responder().answers = {mrNo, mrYes};
    w.mUndoFibuTransferClick();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              (QStringList{u"Wollen Sie die Übergabe Nummer [78] rückgängig machen?"_s,
                           u"Wollen Sie den markierten Satz reaktivieren?"_s}));
    EXPECT_EQ(InvoiceRows::Statuses(db, unrelated), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(InvoiceRows::Row(db, unrelated).UebergabeDat, 20240501);
}

// A statement on the invoice table that fails for one head, as a damaged row or a lost
// connection would make it fail half-way.
void failDeletionOf(TDatabase &db, TDatasourceType kind, int lfdNr)
{
    // The name goes through the mapping with its leading blank, the form in which the statements
    // here contain it. The blank is trimmed off because the name is then placed behind "ON ".
    const QString table = MapTableNames(u" LMRechnungen"_s).trimmed();
    if (kind == dtMySQL) {
        db.Execute(u"CREATE TRIGGER fail_delete BEFORE DELETE ON "_s + table +
                   u" FOR EACH ROW BEGIN IF OLD.LfdNr = "_s + QString::number(lfdNr) +
                   u" THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected'; END IF; END"_s);
    } else {
        db.Execute(u"CREATE TRIGGER fail_delete BEFORE DELETE ON "_s + table +
                   u" WHEN OLD.LfdNr = "_s + QString::number(lfdNr) +
                   u" BEGIN SELECT RAISE(ABORT, 'injected'); END"_s);
    }
}

// By the time the deletion of a fails, b has already been deleted within the same transaction. The
// row count and the statuses of b show that it was brought back, and the list must still show both
// invoices.
TEST_P(MainCommandsTest, DeletingSeveralIsAllOrNothing)
{
    const int a = invoice(u"0"_s);
    const int b = invoice(u"0"_s);
    const int rows = count(u"SELECT COUNT(*) FROM  LMRechnungen"_s);
    TfMain &w = open(1);
    // the last marked one is deleted first; the first one fails
    failDeletionOf(db, engine.Kind, a);
    select({a, b});
    w.SetMainRights();
    TestSupport::Responder().Reset();
    child<QToolButton>(&w, u"tbDelete"_s)->click();
    const QStringList texts = TestSupport::Responder().Texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].contains(u"injected"_s)) << texts[1].toStdString();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows);
    EXPECT_EQ(InvoiceRows::Statuses(db, b), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_GE(rowOf(a), 0);
    EXPECT_GE(rowOf(b), 0);

    // With the trigger gone the same selection succeeds, so the failure before was due to the
    // trigger alone and left the command usable.
    db.Execute(u"DROP TRIGGER fail_delete"_s);
    select({a, b});
    TestSupport::Responder().Reset();
    child<QToolButton>(&w, u"tbDelete"_s)->click();
    // Two invoices with one head and one line each make four rows.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM  LMRechnungen"_s), rows - 4);
    EXPECT_EQ(rowOf(a), -1);
    EXPECT_EQ(rowOf(b), -1);
}

TEST_P(MainCommandsTest, FailingStatusChangeLeavesEveryRow)
{
    const int a = invoice(u"0"_s);
    const int b = invoice(u"0"_s);
    TfMain &w = open(1);
    const QString table = MapTableNames(u" LMRechnungen"_s).trimmed();
    // The trigger fires on b + 1, the row inserted right after the head of b, which is its line.
    // The change thus breaks at a line rather than at a head, with other rows of the selection
    // possibly written already, and all of them must read 0 afterwards.
    if (engine.Kind == dtMySQL)
        db.Execute(u"CREATE TRIGGER fail_update BEFORE UPDATE ON "_s + table +
                   u" FOR EACH ROW BEGIN IF OLD.LfdNr = "_s + QString::number(b + 1) +
                   u" THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected'; END IF; END"_s);
    else
        db.Execute(u"CREATE TRIGGER fail_update BEFORE UPDATE ON "_s + table +
                   u" WHEN OLD.LfdNr = "_s + QString::number(b + 1) +
                   u" BEGIN SELECT RAISE(ABORT, 'injected'); END"_s);
    select({a, b});
    TestSupport::Responder().Reset();
    child<QToolButton>(&w, u"tbCheckedVorerfasste"_s)->click();
    const QStringList texts = TestSupport::Responder().Texts();
    ASSERT_EQ(texts.size(), 2);
    // the message, and why below it
    EXPECT_TRUE(
        texts[1].startsWith(u"Beim Schreiben der Daten ist ein Fehler aufgetreten, es "
                            u"wurden keine Änderungen am Datenbestand durchgeführt!\r\n\r\n"_s))
        << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains(u"injected"_s)) << texts[1].toStdString();
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(InvoiceRows::Statuses(db, b), (QStringList{u"0"_s, u"0"_s}));
    // The icons must not run ahead of the database: after the failure both rows still show the
    // captured state.
    EXPECT_EQ(iconOf(a), 0);
    EXPECT_EQ(iconOf(b), 0);
}

TEST_P(MainCommandsTest, HandingOnInvoicesSetsTheirAssignmentText)
{
    const int a = invoice(u"0"_s);
    const int b = invoice(u"1"_s);
    TfMain &w = open(1);
    select({a, b});
    // The dialog is operated as a user would: choose an entry, press OK. The first entry is
    // checked along the way because the list of recipients has a fixed beginning.
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *handOn = qobject_cast<TfHandOn *>(dlg);
        ASSERT_NE(handOn, nullptr);
        EXPECT_EQ(TestSupport::entries(handOn->ComboBox1()).value(0), u"Eingangsrechnung Mat"_s);
        TestSupport::choose(handOn->ComboBox1(), handOn->ComboBox1()->findText(kZuordnung));
        handOn->btOK()->click();
    }});
    w.tbHandOnPreClick();
    for (int head : {a, b})
        EXPECT_EQ(InvoiceRows::Row(db, head).Zuordnungstext.trimmed(), kZuordnung);
    // The column is found by its field name rather than by a fixed number. The cache is read to
    // see that the list was updated along with the database row.
    const int col = int(InvoiceListFieldNames().indexOf(u"Zuordnungstext"_s));
    EXPECT_EQ(w.dblVorerfasste()->Cache()->GetAsString(rowOf(a), col), kZuordnung);
    EXPECT_TRUE(w.dblVorerfasste()->RowSelected(rowOf(a))) << "the invoices stay marked";
}

// OK without a choice says that one is wanted and leaves the dialog open; nothing is handed
// on until the user chose.
TEST_P(MainCommandsTest, HandingOnWaitsForAChoice)
{
    const int a = invoice(u"0"_s);
    const QString before = InvoiceRows::Row(db, a).Zuordnungstext;
    TfMain &w = open(1);
    select({a});
    bool openAfterOK = false;
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *handOn = qobject_cast<TfHandOn *>(dlg);
        ASSERT_NE(handOn, nullptr);
        // Reset inside the dialog, so that only the message caused by OK is compared.
        TestSupport::Responder().Reset();
        handOn->btOK()->click();
        // OK alone must not end the dialog. Visibility says that it is still open, and the result
        // is still the initial Rejected, so accept() did not run.
        openAfterOK = handOn->isVisible() && handOn->result() == QDialog::Rejected;
        EXPECT_EQ(TestSupport::Responder().Texts(),
                  QStringList{u"Zuordnung: Bitte wählen Sie aus, an wen die Rechnungen "
                              u"weitergeleitet werden."_s});
        // The focus is put on the field the message is about, so the user can choose at once.
        EXPECT_EQ(handOn->focusWidget(), handOn->ComboBox1());
        dlg->reject();
    }});
    w.tbHandOnPreClick();
    EXPECT_TRUE(openAfterOK) << "OK closed the dialog without a choice";
    EXPECT_EQ(InvoiceRows::Row(db, a).Zuordnungstext, before);
}

TEST_P(MainCommandsTest, CopyGetsTheNextVoucherNumberAndOpensTheEditor)
{
    const int source = invoice(u"1"_s);
    TfMain &w = open(1);
    select({source});
    w.SetMainRights();
    // Three outcomes are kept apart: -1 no editor, 0 read-only, 1 writable.
    int opened = -1;
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *editor = qobject_cast<TfEditRechnung *>(dlg);
        ASSERT_NE(editor, nullptr);
        opened = editor->IsReadOnly ? 0 : 1;
        dlg->reject();
    }});
    child<QToolButton>(&w, u"sbCopy"_s)->click();
    // The copy is the head inserted last. The next check makes sure that a new head exists at all,
    // since otherwise the highest number would be that of the source.
    const int copy = count(u"SELECT MAX(LfdNr) FROM  LMRechnungen WHERE KopfsatzLfdNr = 0"_s);
    EXPECT_NE(copy, source);
    // The source was checked (1), but its copy starts as captured (0), so it has to be checked on
    // its own.
    EXPECT_EQ(InvoiceRows::Statuses(db, copy), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(w.dblVorerfasste()->RowSelected(rowOf(copy)));
}

TEST_P(MainCommandsTest, ArchiveSearchStartsTheProgramWithAnArgumentList)
{
    const int head = invoice(u"0"_s);
    TfMain &w = open(1);
    w.show();
    QApplication::setActiveWindow(&w);
    QString program;
    QStringList arguments;
    // Replaces the start of the external program and keeps what it was given, so the test can look
    // at the path and the arguments without anything being launched.
    w.StartProgram = [&](const QString &p, const QStringList &a, QString &) {
        program = p;
        arguments = a;
        return true;
    };
    // the invoice list's default layout has no voucher date
    TDBListViewPreload *v = w.dblVorerfasste();
    v->setFocus();
    v->SetFocusedRow(rowOf(head));
    TestSupport::Responder().Reset();
    w.sbArchivClick();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Sie müssen die Felder \"Belegnummer\" und \"BelegDat\" in die Liste "
                          u"mit aufnehmen, damit die Beleganzeige funktioniert!"_s});
    EXPECT_TRUE(program.isEmpty());

    // an open item: company, fiscal year of its date, account without kind digit, voucher
    TDBListViewPreload *o = w.dblRech();
    // The same command takes its values from the list that has the focus, so moving the focus is
    // what switches from invoices to open items.
    o->setFocus();
    o->SetFocusedRow(0);
    // Points into the list's own data and is valid only until the list is reloaded; the search
    // does not reload it.
    const auto *op = reinterpret_cast<const TOPListItem *>(o->Item(0)->Data());
    // The archive files vouchers by fiscal year, so the year is looked up by the date of the item
    // and not by the current day.
    const TGeschJahrListItem *gj = GetCompanies()->ItemOf(1)->GetGJ(op->Belegdatum);
    ASSERT_NE(gj, nullptr);
    TestSupport::Responder().Reset();
    w.sbArchivClick();
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    EXPECT_TRUE(program.endsWith(u"/Search.EXE"_s, Qt::CaseInsensitive)) << program.toStdString();
    // The whole query is a single argument that contains blanks. As a list with one element it
    // reaches the program in one piece, without any quoting.
    EXPECT_EQ(arguments,
              QStringList{ArchivArgument(1, gj->Bezeichnung, op->Kontonummer, op->Belegnummer)});
    // The remainder by 100000000 drops the leading kind digit, and the rest is padded with zeros
    // to nine places: 200070001 becomes 70001 and then 000070001.
    EXPECT_TRUE(arguments.value(0).contains(
        u" %1 "_s.arg(op->Kontonummer % 100000000, 9, 10, QChar(u'0'))));

    // a program that cannot be started is named
    w.StartProgram = [](const QString &, const QStringList &, QString &error) {
        // The error text begins with its number, which the message places behind "Fehler". The
        // replacement does not touch the variable program, so it still holds the path from the
        // successful start and can be expected in the message.
        error = u"2: No such file or directory"_s;
        return false;
    };
    TestSupport::Responder().Reset();
    w.sbArchivClick();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Fehler beim Start der Archiv Anfrage '"_s + program +
                          u"'. Fehler 2: No such file or directory"_s});
}

TEST_P(MainCommandsTest, CheckedInvoicesGoToTheAccountingAndTheTransferIsUndone)
{
    // the client keeps its interface files in a folder of its own
    const QString dir = TestSupport::FreshDir(u"maincommands-fibu"_s);
    // The transfer writes into the folder of the current client, number 1. Registering a client
    // with a folder of this test's own keeps the files of different tests apart. The list is
    // process-wide, so the guard resets it however the test ends.
    auto client = std::make_unique<TMandantenListItem>();
    client->Nummer = 1;
    client->Pfad = dir;
    MandantenList().Add(std::move(client));
    const auto forget = qScopeGuard([] { ResetMorvekBasisInfos(); });
    // only this test's invoices are checked
    db.Execute(
        MapTableNames(u"UPDATE  LMRechnungen SET Status = '0' WHERE Status IN ('1', '2')"_s));
    const int a = invoice(u"0"_s);
    const int b = invoice(u"0"_s);
    TfMain &w = open(1);
    select({a, b});
    TestSupport::Responder().Reset();
    child<QToolButton>(&w, u"tbCheckedVorerfasste"_s)->click();
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"1"_s, u"1"_s}));
    // The path is computed by the program's own functions from the client, which confirms at the
    // same time that they find the folder registered above.
    const QString bookings = SchnittstellenDatei(UebergabeVerzeichnis(1), sdBuchungen);
    // The size is 0 when the file does not exist yet, so the later comparison holds both for a new
    // file and for one that grew.
    const qint64 before = QFileInfo(bookings).size();

    TestSupport::Responder().Reset();
    child<QToolButton>(&w, u"sbToFibu"_s)->click();
    // A transfer number above 0 is the sign that the transfer took place. On failure the messages
    // of the window are printed, since they name the reason.
    const int uebergabeNr = InvoiceRows::Row(db, a).UebergabeNr;
    EXPECT_GT(uebergabeNr, 0) << TestSupport::Responder().Texts().join(u'\n').toStdString();
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"3"_s, u"3"_s}));
    EXPECT_EQ(InvoiceRows::Statuses(db, b), (QStringList{u"3"_s, u"3"_s}));
    EXPECT_GT(QFileInfo(bookings).size(), before) << bookings.toStdString();
    EXPECT_EQ(rowOf(a), -1) << "transferred invoices leave the current list";

    // undone from the history: back in the current list, to be transferred again
    historie(true);
    select({a});
    TestSupport::Responder().Reset();
    w.mUndoFibuTransferClick();
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"2"_s, u"2"_s}));
    // Only a was marked, but b went over with the same transfer and comes back with it.
    EXPECT_EQ(InvoiceRows::Statuses(db, b), (QStringList{u"2"_s, u"2"_s}));
    historie(false);
    // Status 2 shows as icon 2 once the list was loaded from the database.
    EXPECT_EQ(iconOf(a), 2);
}

// The interface files keep what a transfer wrote (the accounting imports them on its own).
// Wherever a record would reach them a second time, after an undone transfer or a
// reactivated invoice, the user is told how many there are before: by the undo's or the
// reactivation's question, then by the question before appending. With the files taken
// away meanwhile, nothing is written twice and the questions say nothing of it; nor does
// the question of a later transfer, which writes nothing twice.
TEST_P(MainCommandsTest, RecordsOfAnUndoneTransferAreToldBeforeTheyAreWrittenAgain)
{
    // The moment at which the files disappear decides which question can still mention their
    // records: the undo's question sees them unless they went before it, the transfer's question
    // only if they were never taken.
    enum class TakenAway { Never, BeforeTheUndo, AfterTheUndo };
    const struct
    {
        const char *name;
        TakenAway takenAway;
        bool reactivate; // the undo declined, one invoice reactivated and checked again
    } cases[] = {
        {"files kept", TakenAway::Never, false},
        {"files taken away before the undo", TakenAway::BeforeTheUndo, false},
        {"files taken away after the undo", TakenAway::AfterTheUndo, false},
        {"one invoice reactivated", TakenAway::Never, true},
    };
    const auto forget = qScopeGuard([] { ResetMorvekBasisInfos(); });
    // Gives each round a folder and a voucher number of its own, so records written in one round
    // cannot be counted in another.
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = TestSupport::FreshDir(u"maincommands-again-%1"_s.arg(++round));
        // The client of the previous round is dropped first; otherwise two clients numbered 1 with
        // different folders would be registered.
        ResetMorvekBasisInfos();
        auto client = std::make_unique<TMandantenListItem>();
        client->Nummer = 1;
        client->Pfad = dir;
        MandantenList().Add(std::move(client));
        const QString inp = SchnittstellenDatei(dir, sdBuchungen);
        const QString isa = SchnittstellenDatei(dir, sdSteueraufteilung);
        // Each record ends with a carriage return and line feed, so counting the pairs counts the
        // records. A file that cannot be opened counts as 0, which covers the rounds in which it
        // was taken away.
        const auto records = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) : 0;
        };
        const auto takeAway = [&] {
            // Removes every kind of interface file, not just the two that are counted.
            // QFile::remove() merely returns false for one that is not there.
            for (int i = 0; i < SchnittstellenAnzahl; ++i)
                QFile::remove(SchnittstellenDatei(dir, TSchnittstelle(i)));
        };

        // only this round's invoices are checked: a single booking and a split one whose
        // lines carry two tax keys (a tax-split record)
        db.Execute(
            MapTableNames(u"UPDATE  LMRechnungen SET Status = '0' WHERE Status IN ('1', '2')"_s));
        const int single = invoice(u"1"_s);
        // The head sums up its two lines: 119 + 107 = 226 gross and 19 + 7 = 26 tax. The lines
        // differ in their tax, which is what makes the transfer write a tax-split record.
        TRechnungRow kopf = InvoiceRows::Kopf(1, 200070001, 226, 26, 881000 + round);
        QList<TRechnungRow> zeilen = {InvoiceRows::Zeile(kopf, 3400, 119, 19, 1),
                                      InvoiceRows::Zeile(kopf, 4930, 107, 7, 2)};
        const int split = InvoiceRows::Insert(db, kopf, zeilen);
        TfMain &w = open(1);

        TestSupport::Responder().Reset();
        child<QToolButton>(&w, u"sbToFibu"_s)->click();
        const int first = InvoiceRows::Row(db, split).UebergabeNr;
        ASSERT_GT(first, 0) << TestSupport::Responder().Texts().join(u'\n').toStdString();
        const int written = records(inp);
        // The single invoice gives one head and one line record, the split one a head and two, so
        // 2 + 3 = 5. The expectations below are all computed from this number and from the three
        // records of the split invoice.
        ASSERT_EQ(written, 5); // each invoice a DIV head and a SAB record per line
        ASSERT_EQ(records(isa), 1);
        const int ofSplit = 3; // DIV and two SAB
        if (c.takenAway == TakenAway::BeforeTheUndo)
            takeAway();

        historie(true);
        // Only the split invoice is marked. The undo still covers the single one, the reactivation
        // does not, and the two branches below rely on that difference.
        select({split});
        TestSupport::Responder().Reset();
        const QString undo = u"Wollen Sie die Übergabe Nummer [%1] rückgängig machen?"_s.arg(first);
        if (c.reactivate)
            TestSupport::Responder().answers = {mrNo, mrYes};
        w.mUndoFibuTransferClick();
        const QStringList asked = TestSupport::Responder().Texts();
        // The number of questions is checked before their texts are read, so that the index below
        // cannot run past the list.
        ASSERT_EQ(asked.size(), c.reactivate ? 2 : 1) << asked.join(u'\n').toStdString();
        if (c.takenAway == TakenAway::BeforeTheUndo) {
            EXPECT_EQ(asked[0], undo);
        } else {
            // The plain question comes first, the warning after an empty line. The numbers in it
            // are those counted in the files, five booking records and one tax-split record.
            EXPECT_TRUE(asked[0].startsWith(undo + u"\r\n\r\n"_s)) << asked[0].toStdString();
            EXPECT_TRUE(asked[0].contains(
                u"[%1] enthält noch %2 Buchungssätze dieser Übergabe"_s.arg(inp).arg(written)))
                << asked[0].toStdString();
            EXPECT_TRUE(asked[0].contains(u"[%1] noch 1 Steueraufteilungssatz"_s.arg(isa)))
                << asked[0].toStdString();
            EXPECT_TRUE(asked[0].contains(u"schreibt diese Rechnungen noch einmal hinein"_s));
        }
        if (c.reactivate) {
            EXPECT_TRUE(asked[1].startsWith(u"Wollen Sie den markierten Satz reaktivieren?"_s));
            EXPECT_TRUE(asked[1].contains(
                u"[%1] enthält noch %2 Buchungssätze dieser Rechnung aus der Übergabe Nummer "
                u"[%3]"_s.arg(inp)
                    .arg(ofSplit)
                    .arg(first)))
                << asked[1].toStdString();
            // Three values for the head and its two lines, all back to 0, while the single invoice
            // stays in its transfer with status 3.
            EXPECT_EQ(InvoiceRows::Statuses(db, split), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
            EXPECT_EQ(InvoiceRows::Statuses(db, single), (QStringList{u"3"_s, u"3"_s}));
            // The reactivated invoice has to be checked before it can be transferred again. It is
            // done by a statement to keep further questions out of the round; the head is found by
            // its LfdNr and the lines by KopfsatzLfdNr.
            db.Execute(MapTableNames(
                u"UPDATE  LMRechnungen SET Status = '1' WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s
                    .arg(split)));
        } else {
            EXPECT_EQ(InvoiceRows::Statuses(db, single), (QStringList{u"2"_s, u"2"_s}));
        }
        if (c.takenAway == TakenAway::AfterTheUndo)
            takeAway();
        historie(false);

        const bool kept = c.takenAway == TakenAway::Never;
        // What the next transfer writes a second time: all five records after an undo, only the
        // three of the split invoice after a reactivation.
        const int again = c.reactivate ? ofSplit : written;
        const QString append = Format(rsToFiBuFileExists(), {inp});
        if (kept) {
            // Cancel leaves everything as it was
            TestSupport::Responder().Reset();
            // Yes to the transfer itself, Cancel to the question whether to append. After that the
            // record count must be unchanged and the invoice must not have status 3.
            TestSupport::Responder().answers = {mrYes, mrCancel};
            child<QToolButton>(&w, u"sbToFibu"_s)->click();
            const QStringList texts = TestSupport::Responder().Texts();
            ASSERT_EQ(texts.size(), 2) << texts.join(u'\n').toStdString();
            EXPECT_TRUE(texts[1].startsWith(append + u"\r\n\r\n"_s)) << texts[1].toStdString();
            EXPECT_TRUE(texts[1].contains(
                u"\r\n\r\nSie enthält noch %1 Buchungssätze aus der Übergabe Nummer [%2], "
                u"die Schnittstellendatei [%3] noch 1 Steueraufteilungssatz."_s.arg(again)
                    .arg(first)
                    .arg(isa)))
                << texts[1].toStdString();
            EXPECT_EQ(records(inp), written);
            EXPECT_NE(InvoiceRows::Statuses(db, split).value(0), u"3"_s);
        }
        TestSupport::Responder().Reset();
        // The same command without prepared answers now goes through. The invoices get a new,
        // higher transfer number, since the old one is not used again.
        child<QToolButton>(&w, u"sbToFibu"_s)->click();
        const QStringList texts = TestSupport::Responder().Texts();
        const int second = InvoiceRows::Row(db, split).UebergabeNr;
        EXPECT_GT(second, first) << texts.join(u'\n').toStdString();
        // the question before appending comes only with a file to append to
        EXPECT_EQ(texts.filter(append).size(), kept ? 1 : 0) << texts.join(u'\n').toStdString();
        // With the files kept this makes 5 + 5 = 10 records after an undo and 5 + 3 = 8 after a
        // reactivation; with the files taken away, only the 5 of the new transfer.
        EXPECT_EQ(records(inp), kept ? written + again : again);

        // Every invoice is in the accounting's files once more; a later transfer of another
        // invoice writes nothing a second time, and its question says nothing of the records
        // of the undone transfer.
        const int later = invoice(u"1"_s);
        TestSupport::Responder().Reset();
        child<QToolButton>(&w, u"sbToFibu"_s)->click();
        const QStringList laterTexts = TestSupport::Responder().Texts();
        EXPECT_GT(InvoiceRows::Row(db, later).UebergabeNr, second)
            << laterTexts.join(u'\n').toStdString();
        // contains() compares whole texts, so the bare question must appear with no warning
        // attached. It appears in all rounds, because by now the second transfer has created the
        // file again where it had been removed.
        EXPECT_TRUE(laterTexts.contains(append)) << laterTexts.join(u'\n').toStdString();
        // The window is released before the next round replaces the client and its folder.
        window.reset();
    }
}

// The open-item list's headings are the list's own on every engine (MariaDB names the
// result columns "BetragFW", "Waehrung", "USt"), also in a layout saved with those.
TEST_P(MainCommandsTest, OpenItemHeadingsAreTheListsOwnOnEveryEngine)
{
    const QStringList headings = {u"Zuordnungstext"_s, u"BelegNr"_s,     u"Konto"_s,
                                  u"Kurzanschrift"_s,  u"Bs"_s,          u"BelegDat"_s,
                                  u"EröffnungsDat"_s,  u"Betrag"_s,      u"Betrag [FW]"_s,
                                  u"Währung"_s,        u"USt %"_s,       u"Buchungstext"_s,
                                  u"NettoDat"_s,       u"Skto1 Datum"_s, u"Skto1 Betrag"_s,
                                  u"Unter BelegNr"_s,  u"Unter OP-Nr"_s, u"Sperre"_s,
                                  u"Sperre von"_s,     u"Sperre bis"_s};
    // Writes each column as "tag=caption". The tag identifies the field, so the comparison shows a
    // wrong heading as well as a heading on the wrong column. Without tags the position takes
    // their place.
    const auto captions = [this] {
        QStringList result;
        TDBListViewPreload *o = window->dblRech();
        for (int c = 0; c < o->ColumnCount(); ++c) {
            const int tag = o->UseColumnTags() ? o->Column(c)->Tag() : c;
            result << QString::number(tag) + u'=' + o->Column(c)->Caption();
        }
        return result;
    };
    QStringList expected;
    for (int i = 0; i < headings.size(); ++i)
        expected << QString::number(i) + u'=' + headings[i];

    open(1);
    ASSERT_GT(window->dblRech()->ItemsCount(), 0);
    EXPECT_EQ(captions().join(u" | "_s), expected.join(u" | "_s));

    // a layout saved while the engine's names were shown
    TDBListViewPreload *o = window->dblRech();
    // Puts the engine's own column name into the layout, to produce what a saved layout with such
    // names looks like. One column is enough to show that captions from a layout do not win.
    for (int c = 0; c < o->ColumnCount(); ++c) {
        if (o->Column(c)->Tag() == opBetragFW)
            o->Column(c)->SetCaption(u"BetragFW"_s);
    }
    SetHKLocal(LumerantSection(), u"__FelddefinitionOPs"_s, o->BuildSaveString(false));
    // The new window reads the layout just saved. The pointer o still belongs to the old window,
    // so the captions are taken through window, which is the new one.
    open(1);
    EXPECT_EQ(captions().join(u" | "_s), expected.join(u" | "_s));
}

// "Weiterleiten an...": as wide as its title needs beside the title bar's buttons, its
// texts in full, and the list labelled.
TEST_P(MainCommandsTest, TheHandOnDialogShowsItsTitleAndNamesItsList)
{
    const QStringList texts = {u"Eingangsrechnung Mat"_s, kZuordnung};
    TfHandOn dlg(nullptr, texts, QPoint(10, 10));
    QFont bold = dlg.font();
    // The title is measured in bold because a title bar may draw it so, and bold text is the wider
    // case.
    bold.setBold(true);
    // icon and three buttons of a title bar take about 100 pixels
    EXPECT_GE(dlg.width(), QFontMetrics(bold).horizontalAdvance(dlg.windowTitle()) + 100);
    const QFontMetrics fm(dlg.ComboBox1()->font());
    for (const QString &t : texts)
        EXPECT_GE(dlg.ComboBox1()->width(), fm.horizontalAdvance(t) + 20) << t.toStdString();
    auto *label = dlg.findChild<QLabel *>(u"lbZuordnung"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"&Zuordnung:"_s);
    // A label with a buddy passes its mnemonic on: Alt+Z moves the focus to the combo box, and the
    // label names the box for assistive tools.
    EXPECT_EQ(label->buddy(), dlg.ComboBox1());
}

// The list export, as every export, offers to keep a workbook that no program opens in the
// client's folder.
TEST_P(MainCommandsTest, TheListExportStartsInTheClientsFolder)
{
    const QString dir = TestSupport::FreshDir(u"maincommands-export"_s);
    auto client = std::make_unique<TMandantenListItem>();
    client->Nummer = 1;
    client->Pfad = dir;
    MandantenList().Add(std::move(client));
    const auto forget = qScopeGuard([] { ResetMorvekBasisInfos(); });
    TfMain &w = open(1);
    w.show();
    QApplication::setActiveWindow(&w);
    // The opener reports that no program took the workbook, which is what brings up the file
    // dialog. The previous opener is restored by the guard.
    const TSpreadsheetOpener before = SetSpreadsheetOpener([](const QString &) { return false; });
    const auto restore = qScopeGuard([&] { SetSpreadsheetOpener(before); });
    // Both lists share the export button, so the focus decides which one is exported; each must
    // propose the same folder and file name.
    for (TDBListViewPreload *list : {w.dblRech(), w.dblVorerfasste()}) {
        SCOPED_TRACE(list->objectName().toStdString());
        TestSupport::Responder().Reset();
        list->setFocus();
        child<QToolButton>(&w, u"sbOLEtoExcel"_s)->click();
        const QList<TFileDialogRequest> &requests = TestSupport::Responder().fileRequests;
        ASSERT_EQ(requests.size(), 1);
        // Both sides are turned into absolute paths, so a different spelling of the same folder
        // does not count as a difference.
        EXPECT_EQ(QDir(requests[0].initialDir).absolutePath(), QDir(dir).absolutePath());
        EXPECT_EQ(requests[0].fileName, u"Liste.xlsx"_s);
    }
}

// ---- Open-item actions ---------------------------------------------------------------------

// The stored lock of one open item: status flag, lock flag, dates as YYYYMMDD (0: none) and
// the assignment text.
struct TStoredLock
{
    QString status, sperre;
    int von = -1, bis = -1;
    QString zuordnung;
    bool operator==(const TStoredLock &) const = default;
};

// GoogleTest finds this function by the type of its argument and uses it to print both sides of a
// failed comparison; without it the report would show only raw bytes.
void PrintTo(const TStoredLock &l, std::ostream *os)
{
    *os << "[" << l.status.toStdString() << "|" << l.sperre.toStdString() << "|" << l.von << "|"
        << l.bis << "|" << l.zuordnung.toStdString() << "]";
}

// Adds to the main window fixture what the open-item tests need: reading a stored item back from
// the accounting's table, and finding items in the list.
class OpenItemActionsTest : public MainCommandsTest
{
protected:
    TStoredLock stored(const TOPListItem &op)
    {
        // The accounting's table exists in two forms: FBOPS with its own column names and dates as
        // numbers, and Offene_Posten on MariaDB with real dates. This flag chooses the statement,
        // the account's form and the reading of the dates.
        const bool indexed = engine.Kind != dtMySQL;
        TQuery q(&db);
        if (indexed) {
            q.SQL().Add(u"SELECT STATUS_KZ, SPERR_KZ, SPERRDAT_VON, SPERRDAT_BIS, ZUORDNUNG FROM "
                        u"FBOPS WHERE FIRMENNUMMER = :F AND KONTO_NR = :K AND BELEGNUMMER = :B"_s);
            // Here the account is stored whole, for example 200070001. The other table keeps it
            // without its kind digit, so 70001 is looked up there.
            q.ParamByName(u"K"_s).SetAsInteger(op.Kontonummer);
        } else {
            q.SQL().Add(u"SELECT Status_KZ, Sperr_KZ, Sperrdat_von, Sperrdat_bis, Zuordnung FROM "
                        u"Offene_Posten WHERE Firmennummer = :F AND Konto_NR = :K AND "
                        u"Belegnummer = :B"_s);
            q.ParamByName(u"K"_s).SetAsInteger(op.Kontonummer % 100000000);
        }
        q.ParamByName(u"F"_s).SetAsInteger(op.Firmennummer);
        // Bound as a floating-point value because a voucher number can exceed the range of an int,
        // for example 12345678901; a double holds whole numbers of that size exactly.
        q.ParamByName(u"B"_s).SetAsFloat(op.Belegnummer);
        q.Open();
        EXPECT_FALSE(q.Eof());
        // Brings both storage forms to one number, YYYYMMDD, with 0 for a null, so that the tests
        // need only one expected value for both engines.
        const auto date = [&](int i) {
            if (q.Fields(i).IsNull())
                return 0;
            return indexed ? q.Fields(i).AsInteger() : DateToIntDateOf(q.Fields(i).AsDateTime());
        };
        // (a server gives CHAR values back without their trailing blanks)
        return {q.Fields(0).AsString().trimmed(), q.Fields(1).AsString().trimmed(), date(2),
                date(3), q.Fields(4).AsString().trimmed()};
    }
    static int DateToIntDateOf(TDateTime d)
    {
        const QDate date = ToQDate(d);
        // 15 May 2024 becomes 2024 * 10000 + 5 * 100 + 15 = 20240515.
        return date.year() * 10000 + date.month() * 100 + date.day();
    }
    QList<TOPListItem> items()
    {
        // Returns copies. The entries behind the rows belong to the list and do not survive a
        // reload, while the tests need the keys of an item after it has left the list.
        QList<TOPListItem> result;
        TDBListViewPreload *o = window->dblRech();
        for (int r = 0; r < o->ItemsCount(); ++r)
            result << *reinterpret_cast<const TOPListItem *>(o->Item(r)->Data());
        return result;
    }
    int rowOfOP(double beleg)
    {
        TDBListViewPreload *o = window->dblRech();
        for (int r = 0; r < o->ItemsCount(); ++r) {
            // Comparing doubles for equality is sound here: both sides hold the same whole number,
            // which a double represents exactly.
            if (reinterpret_cast<const TOPListItem *>(o->Item(r)->Data())->Belegnummer == beleg)
                return r;
        }
        return -1;
    }
};

// Takes the items through all four actions in one run, each step starting from the state the
// previous one left. Row numbers are kept across the steps, which works because only the last
// action changes what the list contains.
TEST_P(OpenItemActionsTest, LockUnlockHandOnAndCheckedWriteTheirValues)
{
    TfMain &w = open(1);
    const TDateTime today = EncodeDate(2024, 5, 15);
    w.Today = [today] { return today; };
    TDBListViewPreload *o = w.dblRech();
    ASSERT_GE(o->ItemsCount(), 3);
    const QList<TOPListItem> all = items();
    // one locked and two unlocked ones
    int locked = -1;
    QList<int> unlocked;
    for (int r = 0; r < o->ItemsCount(); ++r) {
        if (o->Item(r)->ImageIndex() == 1 && locked < 0)
            locked = r;
        else if (o->Item(r)->ImageIndex() == 0)
            unlocked << r;
    }
    ASSERT_GE(locked, 0);
    ASSERT_GE(unlocked.size(), 2);
    const TOPListItem lockedOP = all[locked];
    const TOPListItem freeOP = all[unlocked[0]];
    // The state before is kept to show that locking an item that is already locked writes nothing
    // to it: its old dates and flags must survive.
    const TStoredLock lockedBefore = stored(lockedOP);

    // lock both: only the free one is written, both show the lock
    o->ClearSelection();
    o->SetRowSelected(locked, true);
    o->SetRowSelected(unlocked[0], true);
    TestSupport::Responder().Reset();
    w.tbLockClick();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              (QStringList{u"Wollen Sie bei den markierten OPs den Sperrvermerk setzen?"_s,
                           u"Die geänderten OPs wurden an die FiBu zurückgegeben."_s}));
    // The lock runs for 365 days from the injected day, so from 20240515 to 20250515. The
    // assignment text is compared with itself, because locking is not meant to be judged by it
    // here.
    EXPECT_EQ(stored(freeOP),
              (TStoredLock{u"G"_s, u"LM"_s, 20240515, 20250515, stored(freeOP).zuordnung}));
    EXPECT_EQ(stored(lockedOP), lockedBefore);
    EXPECT_EQ(o->Item(locked)->ImageIndex(), 1);
    EXPECT_EQ(o->Item(unlocked[0])->ImageIndex(), 1);

    // unlock the free one again: blanks and no dates
    o->ClearSelection();
    o->SetRowSelected(unlocked[0], true);
    w.tbUnlockClick();
    EXPECT_EQ(stored(freeOP), (TStoredLock{QString(), QString(), 0, 0, stored(freeOP).zuordnung}));
    EXPECT_EQ(o->Item(unlocked[0])->ImageIndex(), 0);
    // unlocking an unlocked item runs nothing and says nothing
    TestSupport::Responder().Reset();
    w.tbUnlockClick();
    // The question is asked before the items are looked at, so it still comes. The second message,
    // that items were given back to the accounting, must not follow.
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Wollen Sie bei den markierten OPs den Sperrvermerk löschen?"_s});

    // hand on with an apostrophe
    o->SetRowSelected(unlocked[1], true);
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        auto *handOn = qobject_cast<TfHandOn *>(dlg);
        ASSERT_NE(handOn, nullptr);
        // The text is added to the box for the test and chosen as its last entry. Its apostrophe
        // would end a string literal if the text were pasted into the statement, so it only
        // arrives intact as a bound value.
        handOn->ComboBox1()->addItem(kTextWithApostrophe);
        TestSupport::choose(handOn->ComboBox1(), handOn->ComboBox1()->count() - 1);
        handOn->btOK()->click();
    }});
    w.tbHandOnClick();
    EXPECT_EQ(stored(freeOP).zuordnung, kTextWithApostrophe);
    EXPECT_EQ(stored(all[unlocked[1]]).zuordnung, kTextWithApostrophe);
    // The column is searched by its tag because the layout may order the columns differently;
    // without tags the field is in column 0.
    const int col = o->UseColumnTags() ? o->FindColumnTag(opZuordnung) : 0;
    EXPECT_EQ(o->GetCellText(col, unlocked[0]), kTextWithApostrophe);

    // checked: everything cleared, the items leave the list
    const int before = o->ItemsCount();
    o->ClearSelection();
    o->SetRowSelected(locked, true);
    o->SetRowSelected(unlocked[0], true);
    // Checking clears flags, dates and the assignment text, on the locked item too, and it takes
    // both out of the list.
    w.tbCheckedClick();
    EXPECT_EQ(stored(freeOP), (TStoredLock{QString(), QString(), 0, 0, QString()}));
    EXPECT_EQ(stored(lockedOP), (TStoredLock{QString(), QString(), 0, 0, QString()}));
    EXPECT_EQ(o->ItemsCount(), before - 2);
    EXPECT_EQ(rowOfOP(freeOP.Belegnummer), -1);
}

TEST_P(OpenItemActionsTest, AnItemThatVanishedIsReported)
{
    TfMain &w = open(1);
    TDBListViewPreload *o = w.dblRech();
    ASSERT_GE(o->ItemsCount(), 2);
    const QList<TOPListItem> all = items();
    int free = -1;
    // Stops at the first free item: as long as the icon differs from 0 the variable goes back to
    // -1 and the loop continues.
    for (int r = 0; r < o->ItemsCount() && free < 0; ++r)
        free = o->Item(r)->ImageIndex() == 0 ? r : -1;
    ASSERT_GE(free, 0);
    // another workstation settled the item meanwhile
    const TOPListItem gone = all[free];
    // The row is deleted past the window, which still shows it. 'f' with 0 decimals writes the
    // number out in full; the default format would turn a long voucher number into exponent
    // notation.
    if (engine.Kind == dtMySQL)
        db.Execute(u"DELETE FROM Offene_Posten WHERE Firmennummer = 1 AND Belegnummer = "_s +
                   QString::number(gone.Belegnummer, 'f', 0));
    else
        db.Execute(u"DELETE FROM FBOPS WHERE FIRMENNUMMER = 1 AND BELEGNUMMER = "_s +
                   QString::number(gone.Belegnummer, 'f', 0));
    const int before = o->ItemsCount();
    o->ClearSelection();
    o->SetRowSelected(free, true);
    TestSupport::Responder().Reset();
    w.tbLockClick();
    const QStringList texts = TestSupport::Responder().Texts();
    ASSERT_EQ(texts.size(), 2);
    // The update reached none of the one marked item. The message says so, and the list is loaded
    // again, which is why it holds one row less.
    EXPECT_TRUE(texts[1].startsWith(u"Von 1 markierten OPs wurden nur 0 in der FiBu gefunden"_s))
        << texts[1].toStdString();
    EXPECT_EQ(o->ItemsCount(), before - 1) << "the list shows what the accounting holds";
}

// An assignment text longer than its column: both hand-ons store its first 20 characters
// and their lists show what is stored, on either database.
TEST_P(OpenItemActionsTest, HandingOnALongTextStoresAndShowsWhatTheColumnHolds)
{
    // Thirty characters, of which the first 20 are "Fremdleistungen Subu". The lists must show the
    // shortened text too, otherwise they would differ from the database until the next reload.
    const QString lang = u"Fremdleistungen Subunternehmer"_s;
    const QString stored20 = u"Fremdleistungen Subu"_s;
    // Returns a new script each time it is called, since the two hand-ons open one dialog each.
    // Each script is kept in a block so that it ends before the next is set up.
    const auto chooseLong = [&] {
        return TestSupport::DialogScript({[&](QDialog *dlg) {
            auto *handOn = qobject_cast<TfHandOn *>(dlg);
            ASSERT_NE(handOn, nullptr);
            handOn->ComboBox1()->addItem(lang);
            TestSupport::choose(handOn->ComboBox1(), handOn->ComboBox1()->count() - 1);
            handOn->btOK()->click();
        }});
    };

    const int a = invoice(u"0"_s);
    TfMain &w = open(1);
    select({a});
    {
        const TestSupport::DialogScript script = chooseLong();
        w.tbHandOnPreClick();
    }
    EXPECT_EQ(InvoiceRows::Row(db, a).Zuordnungstext.trimmed(), stored20);
    const int col = int(InvoiceListFieldNames().indexOf(u"Zuordnungstext"_s));
    EXPECT_EQ(w.dblVorerfasste()->Cache()->GetAsString(rowOf(a), col), stored20);

    TDBListViewPreload *o = w.dblRech();
    ASSERT_GE(o->ItemsCount(), 1);
    const TOPListItem op = items().first();
    o->ClearSelection();
    o->SetRowSelected(0, true);
    {
        const TestSupport::DialogScript script = chooseLong();
        w.tbHandOnClick();
    }
    EXPECT_EQ(stored(op).zuordnung, stored20);
    const int opCol = o->UseColumnTags() ? o->FindColumnTag(opZuordnung) : 0;
    EXPECT_EQ(o->GetCellText(opCol, 0), stored20);
}

// With messages switched off, a command without marked items answers with a beep only. Two
// commands are given, hence exactly two beeps and no text.
TEST_P(OpenItemActionsTest, NothingMarkedBeepsWithoutMessages)
{
    settings.MeldungenAnzeigen = false;
    TfMain &w = open(1);
    w.dblRech()->ClearSelection();
    TestSupport::Responder().Reset();
    w.tbLockClick();
    w.tbCheckedClick();
    EXPECT_EQ(TestSupport::Responder().beeps, 2);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// ---- A connection that breaks off ------------------------------------------------------------

// The commands on MariaDB through the forwarder, which cuts the line at the commit.
class MainCommandsVerbindungTest : public OpenItemActionsTest
{
protected:
    using Cut = TestSupport::CuttingProxy::Cut;

    void SetUp() override
    {
        OpenItemActionsTest::SetUp();
        // A fatal failure in the base SetUp returns only from there. Without this check the proxy
        // would be built for an engine that never opened.
        if (HasFatalFailure())
            return;
        proxy = std::make_unique<TestSupport::CuttingProxy>(engine.Server());
        // db is opened again, now through the proxy. The window is created later on the same db,
        // so its commands and the read-backs of the helpers share the line that gets cut.
        SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName());
    }
    // An open item of the list that shows the icon (-1: any) and whose assignment text is
    // not text.
    std::optional<TOPListItem> openItem(int icon, const QString &text = QString())
    {
        TDBListViewPreload *o = window->dblRech();
        for (int r = 0; r < o->ItemsCount(); ++r) {
            const auto *op = reinterpret_cast<const TOPListItem *>(o->Item(r)->Data());
            if ((icon < 0 || o->Item(r)->ImageIndex() == icon) && stored(*op).zuordnung != text)
                return *op;
        }
        return std::nullopt;
    }
    void selectOP(double beleg)
    {
        TDBListViewPreload *o = window->dblRech();
        o->ClearSelection();
        o->SetRowSelected(rowOfOP(beleg), true);
    }
    // The hand-on dialog chooses kZuordnung.
    static TestSupport::DialogScript handOn()
    {
        return TestSupport::DialogScript({[](QDialog *dlg) {
            auto *h = qobject_cast<TfHandOn *>(dlg);
            ASSERT_NE(h, nullptr);
            TestSupport::choose(h->ComboBox1(), h->ComboBox1()->findText(kZuordnung));
            h->btOK()->click();
        }});
    }

    // A command of the main window: marks its rows and gives the command; then whether the
    // database holds the change and whether the list shows it.
    struct TCommand
    {
        const char *name;
        // The words by which the message names the data concerned, either the invoice book's or
        // the accounting's.
        QString bestand;
        std::function<void()> give;
        std::function<bool()> written;
        std::function<bool()> shown;
    };
    // The commands that write with one commit: status change, lock, the hand-on of open
    // items and of invoices, undoing a transfer and reactivating a transferred invoice.
    std::vector<TCommand> commandsOf(TfMain &w)
    {
        // a transferred invoice, marked in the history, and the command given on it (the
        // undo's question answered with answers); done, it leaves the history
        const auto undo = [this, &w](const QList<int> &answers) {
            // The transfer number is derived from the counter, so each round has one of its own
            // and the undo, which goes by number, touches no invoice of an earlier round.
            invoiceHead = invoice(u"3"_s, 1, 500 + counter);
            historie(true);
            // The explicit refresh is needed because historie() does nothing when the view is
            // already right, and the invoice was just inserted past the window.
            w.sbRefreshHistClick();
            select({invoiceHead});
            TestSupport::Responder().answers = answers;
            w.mUndoFibuTransferClick();
        };
        const auto back = [this] { return rowOf(invoiceHead) < 0; };
        return {
            {"status change", u"am Datenbestand"_s,
             [this, &w] {
                 // Each give() inserts a new invoice, so a round does not depend on whether the
                 // commit of the round before went through.
                 invoiceHead = invoice(u"0"_s);
                 historie(false);
                 w.sbRefreshHistClick();
                 select({invoiceHead});
                 child<QToolButton>(&w, u"tbCheckedVorerfasste"_s)->click();
             },
             [this] { return InvoiceRows::Statuses(db, invoiceHead).value(0) == u"1"_s; },
             [this] { return iconOf(invoiceHead) == 1; }},
            {"lock", u"am Datenbestand der FiBu"_s,
             [this, &w] {
                 // Takes a free item each time. One that an earlier round locked shows another
                 // icon and is passed over.
                 op = openItem(0);
                 ASSERT_TRUE(op);
                 selectOP(op->Belegnummer);
                 w.tbLockClick();
             },
             [this] { return op && stored(*op).sperre == u"LM"_s; },
             [this, &w] {
                 // The row is looked up again by voucher number because the list may have been
                 // loaded anew since the command; -1 counts as not shown.
                 const int r = op ? rowOfOP(op->Belegnummer) : -1;
                 return r >= 0 && w.dblRech()->Item(r)->ImageIndex() == 1;
             }},
            {"hand on open items", u"am Datenbestand der FiBu"_s,
             [this, &w] {
                 // Any icon will do, but the item must not carry the text yet; otherwise a hand-on
                 // that failed would look as if it had been written.
                 op = openItem(-1, kZuordnung);
                 ASSERT_TRUE(op);
                 selectOP(op->Belegnummer);
                 const TestSupport::DialogScript script = handOn();
                 w.tbHandOnClick();
             },
             [this] { return op && stored(*op).zuordnung == kZuordnung; },
             [this, &w] {
                 const int r = op ? rowOfOP(op->Belegnummer) : -1;
                 const int col = w.dblRech()->FindColumnTag(opZuordnung);
                 return r >= 0 && w.dblRech()->GetCellText(col, r).trimmed() == kZuordnung;
             }},
            {"hand on invoices", u"am Datenbestand"_s,
             [this, &w] {
                 invoiceHead = invoice(u"0"_s);
                 historie(false);
                 w.sbRefreshHistClick();
                 select({invoiceHead});
                 const TestSupport::DialogScript script = handOn();
                 w.tbHandOnPreClick();
             },
             [this] {
                 return InvoiceRows::Row(db, invoiceHead).Zuordnungstext.trimmed() == kZuordnung;
             },
             [this, &w] {
                 const int col = int(InvoiceListFieldNames().indexOf(u"Zuordnungstext"_s));
                 return w.dblVorerfasste()->Cache()->GetAsString(rowOf(invoiceHead), col) ==
                        kZuordnung;
             }},
            {"undo of a transfer", u"am Datenbestand"_s, [undo] { undo({mrYes}); },
             [this] { return InvoiceRows::Row(db, invoiceHead).UebergabeNr == 0; }, back},
            {"reactivation", u"am Datenbestand"_s,
             [undo] {
                 undo({mrNo, mrYes});
             },
             [this] {
                 // Reactivation is told from the undo by the status: both rows of the invoice read
                 // 0 here, while after an undo they would read 2.
                 return InvoiceRows::Statuses(db, invoiceHead) == QStringList{u"0"_s, u"0"_s};
             },
             back},
        };
    }

    // The command given while the proxy holds its COMMIT and drops the line: what it said.
    QStringList givenWithItsCommitHeld(const TCommand &command)
    {
        TestSupport::Responder().Reset();
        // The proxy lets everything before the COMMIT through, keeps the COMMIT itself back and
        // drops the line. The changes are then made but not committed, and the command has to find
        // out which way it went. Releasing the COMMIT and disarming the proxy are left to the
        // caller.
        proxy->ArmAtText(Cut::HoldDropped, "COMMIT");
        command.give();
        EXPECT_TRUE(proxy->HasCut());
        return TestSupport::Responder().Texts();
    }

    std::unique_ptr<TestSupport::CuttingProxy> proxy;
    int invoiceHead = 0;
    std::optional<TOPListItem> op;
};

// A commit whose answer the line lost: the status change, the open-item actions and the
// hand-on read back what the database holds and say it (done, not done, or not known, and
// never that nothing changed when nobody knows), and the list shows the rows as they are.
TEST_P(MainCommandsVerbindungTest, ALostCommitIsReadBackAndTheListShowsTheRows)
{
    TfMain &w = open(1);
    const std::vector<TCommand> commands = commandsOf(w);
    // Three ways to lose the answer. Cut before the commit, nothing was stored. Cut after the
    // answer, it was stored, and the command can either read that back or, with the server
    // refusing new connections, cannot tell.
    const struct
    {
        const char *name;
        Cut how;
        bool serverAway;
        TAusgang ausgang;
    } cuts[] = {
        {"line cut before the commit", Cut::BeforeCommand, false, TAusgang::NichtDurchgefuehrt},
        {"answer lost, server away", Cut::AfterAnswer, true, TAusgang::Unbekannt},
        {"answer lost", Cut::AfterAnswer, false, TAusgang::Durchgefuehrt},
    };
    for (const TCommand &command : commands) {
        for (const auto &cut : cuts) {
            SCOPED_TRACE(std::string(command.name) + ", " + cut.name);
            // Clears the messages and any prepared answers, so that a round starts without
            // leftovers; the commands that need answers set them within give().
            TestSupport::Responder().Reset();
            proxy->ArmAtText(cut.how, "COMMIT");
            if (cut.serverAway)
                proxy->RefuseAfterCut();
            command.give();
            EXPECT_TRUE(proxy->HasCut());
            // The proxy has to let connections through again before written() asks the database,
            // since that question travels over the same line.
            proxy->SetRefusing(false);
            proxy->Disarm();
            const QStringList texts = TestSupport::Responder().Texts();
            const QString told = AusgangText(cut.ausgang, command.bestand);
            // The outcome must be told exactly once. The plain statement that nothing was changed
            // must not appear next to it, as it would contradict two of the three outcomes.
            EXPECT_EQ(texts.filter(told).size(), 1) << texts.join(u'\n').toStdString();
            EXPECT_TRUE(texts.filter(u"es wurden keine Änderungen am Datenbestand durchgeführt!"_s)
                            .isEmpty())
                << texts.join(u'\n').toStdString();
            // the server committed unless the line was cut before the commit
            EXPECT_EQ(command.written(), cut.ausgang != TAusgang::NichtDurchgefuehrt);
            // With a known outcome the list has to agree without any further help. With the
            // unknown one it is refreshed by hand, which also gives the next round a usable list.
            if (cut.ausgang != TAusgang::Unbekannt) {
                EXPECT_EQ(command.shown(), cut.ausgang == TAusgang::Durchgefuehrt);
            } else {
                // the lists could not be read while the server was away
                w.mRefreshClick();
            }
        }
    }
}

// A COMMIT held on a line that breaks, delivered only after the command said what became of
// it: the command ends its lost session before it reads back, so the late COMMIT finds no
// session and "not done" stays true. The server here ends no silent session itself.
TEST_P(MainCommandsVerbindungTest, ALateCommitFindsTheCommandsSessionEndedBeforeTheReadBack)
{
    // Opened again with a server setting that keeps silent sessions, so that the lost session ends
    // only if the command ends it. The window must be created after this, since it works on db.
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName(),
                         SuiteDb::SilentSessionsKept());
    TfMain &w = open(1);
    for (const TCommand &command : commandsOf(w)) {
        SCOPED_TRACE(command.name);
        const QStringList texts = givenWithItsCommitHeld(command);
        // The late COMMIT is delivered after the message was given. Release() returns false
        // because no session took it, and only then are the rows read, so that a commit slipping
        // through would be seen.
        EXPECT_FALSE(proxy->Release()); // the held COMMIT finds its session ended
        proxy->Disarm();
        EXPECT_EQ(texts.filter(AusgangText(TAusgang::NichtDurchgefuehrt, command.bestand)).size(),
                  1)
            << texts.join(u'\n').toStdString();
        EXPECT_FALSE(command.written());
        // The refresh makes the list show the database as it is after the late delivery, not as
        // the command left it.
        w.mRefreshClick();
        EXPECT_FALSE(command.shown());
    }
}

// A lost session the server will not end (its KILL refused): its held COMMIT may still
// arrive, so what the database holds now tells nothing for good. The command says that the
// outcome is not known and why, and the COMMIT delivered afterwards does commit.
TEST_P(MainCommandsVerbindungTest, ALostSessionThatCannotBeEndedLeavesTheOutcomeUnknown)
{
    SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName(),
                         SuiteDb::SilentSessionsKept());
    TfMain &w = open(1);
    for (const TCommand &command : commandsOf(w)) {
        SCOPED_TRACE(command.name);
        // The proxy answers the KILL itself with this error, so the command learns that the old
        // session may still be alive.
        proxy->RefuseCommands("KILL", 1095, "You are not owner of thread");
        const QStringList texts = givenWithItsCommitHeld(command);
        EXPECT_EQ(texts.filter(AusgangText(TAusgang::Unbekannt, command.bestand)).size(), 1)
            << texts.join(u'\n').toStdString();
        // Besides the outcome, the message gives the reason why it stays open, and does so once.
        EXPECT_EQ(texts.filter(u"auf dem Datenbankserver lässt sich nicht beenden: "_s).size(), 1)
            << texts.join(u'\n').toStdString();
        // the outcome was open indeed
        EXPECT_TRUE(proxy->Release());
        proxy->Disarm();
        // The refusal is lifted for the next round; the empty text stands for no command.
        proxy->RefuseCommands({}, 0, {});
        EXPECT_TRUE(command.written());
        w.mRefreshClick();
        EXPECT_TRUE(command.shown());
    }
}

// The parameter doubles as the suffix of the test's name, so a failure shows at once which engine
// it belongs to.
INSTANTIATE_TEST_SUITE_P(Engines, MainCommandsTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });
// Deriving a fixture does not carry over its instantiation or its tests: each class needs its own
// line here, and the tests of the base class do not run a second time.
INSTANTIATE_TEST_SUITE_P(Engines, OpenItemActionsTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });
// Only MariaDB is listed, since the proxy needs a server connection to stand in.
INSTANTIATE_TEST_SUITE_P(Engines, MainCommandsVerbindungTest, testing::Values("mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// ---- The statements of the open-item actions ------------------------------------------------

TEST(OpenItemActionSql, ConditionsPerGroupJoinedByOr)
{
    EXPECT_EQ(OPAktionSQL(TOPGruppe::Indexed, TOPAktion::Sperren, 2),
              (QStringList{u"UPDATE FBOPS SET STATUS_KZ = :StatusKZ, SPERR_KZ = :SperrKZ, "
                           u"SPERRDAT_VON = :Sperrdat_von, SPERRDAT_BIS = :Sperrdat_bis"_s,
                           u"WHERE (FIRMENNUMMER = :Firma and SATZART = :Satzart and KONTO_NR = "
                           u":Konto0 and BELEGNUMMER = :Beleg0 and UNTER_BELEG = :UBeleg0 and "
                           u"UNTER_OP_NUMMER = :UOP0) OR (FIRMENNUMMER = :Firma and SATZART = "
                           u":Satzart and KONTO_NR = :Konto1 and BELEGNUMMER = :Beleg1 and "
                           u"UNTER_BELEG = :UBeleg1 and UNTER_OP_NUMMER = :UOP1)"_s}));
    // The SQL tables split the account into its kind (Konto_SA) and the number without it
    // (Konto_NR), so one item needs two account parameters where the indexed table needs one.
    EXPECT_EQ(OPAktionSQL(TOPGruppe::SQL, TOPAktion::Weiterleiten, 1),
              (QStringList{u"UPDATE Offene_Posten SET Zuordnung = :Zuordnung"_s,
                           u"WHERE (Firmennummer = :Firma and Satzart = :Satzart and Konto_SA = "
                           u":KontoSA0 and Konto_NR = :KontoNR0 and Belegnummer = :Beleg0 and "
                           u"Unter_Belegnummer = :UBeleg0 and Unter_OP_Nummer = :UOP0)"_s}));
    // Checking an item also clears its assignment text, so this statement sets one column more
    // than the lock does.
    EXPECT_TRUE(OPAktionSQL(TOPGruppe::SQL, TOPAktion::Geprueft, 1)
                    .first()
                    .endsWith(u", Zuordnung = :Zuordnung"_s));
    // An empty list means that there is nothing to run: either the engine has no open-item table
    // the actions can write, or no item is marked. A WHERE without conditions is thus never built.
    EXPECT_TRUE(OPAktionSQL(TOPGruppe::None, TOPAktion::Sperren, 1).isEmpty());
    EXPECT_TRUE(OPAktionSQL(TOPGruppe::Indexed, TOPAktion::Sperren, 0).isEmpty());
    const struct
    {
        TDatasourceType kind;
        TOPGruppe gruppe;
    } groups[] = {{dtISAM, TOPGruppe::Indexed},
                  {dtTransoft, TOPGruppe::Indexed},
                  {dtTransoftServer, TOPGruppe::Indexed},
                  {dtMSSQL, TOPGruppe::SQL},
                  {dtMySQL, TOPGruppe::SQL},
                  {dtDB2native, TOPGruppe::SQL},
                  {dtParadox, TOPGruppe::None},
                  {dtPervasiveSQL, TOPGruppe::None}};
    for (const auto &g : groups)
        EXPECT_EQ(OPGruppe(g.kind), g.gruppe) << int(g.kind);
}

// Runs the lock against a database that only records statements and plays back prepared results,
// so the bound values can be read without a server.
TEST(OpenItemActionSql, RecordKindAndKeysAreBound)
{
    TDatabase db;
    db.SetRecording(true);
    TOPListItem op;
    op.Kontonummer = 200070001;
    op.Belegnummer = 12345678901.0;
    op.Unterbelegnummer = 2;
    op.UnterOPnummer = 3;
    TOPAktionWerte werte;
    werte.Aktion = TOPAktion::Sperren;
    werte.Firma = 7;
    werte.Satzart = 10;
    werte.Heute = EncodeDate(2024, 2, 29);
    // The results are handed out in order: first a row with the count 1, then the update with one
    // affected row. Both agree with the single item passed in, so the function returns 1.
    db.QueueResult(TScriptedResult::Rows({TFieldDef{u"n"_s, ftInteger, 0}}, {{1}}));
    db.QueueResult(TScriptedResult::Affected(1));
    EXPECT_EQ(FuehreOPAktionAus(db, dtMySQL, werte, {op}), 1);
    const auto &r = db.Recorded();
    ASSERT_GE(r.size(), 3);
    // The update is the third recorded statement, so index 2; the assertion before guards the
    // access.
    const TRecordedStatement &update = r[2];
    EXPECT_EQ(update.Param(u"Satzart"_s), QVariant(10));
    // 200070001 is taken apart into the kind "2", bound as text, and the number 70001, bound as an
    // integer.
    EXPECT_EQ(update.Param(u"KontoSA0"_s), QVariant(u"2"_s));
    EXPECT_EQ(update.Param(u"KontoNR0"_s), QVariant(70001));
    // Eleven digits, more than a 32-bit integer holds; the value has to arrive unchanged as a
    // double.
    EXPECT_EQ(update.Param(u"Beleg0"_s), QVariant(12345678901.0));
    EXPECT_EQ(update.Param(u"SperrKZ"_s), QVariant(u"LM"_s));
    // a leap day plus 365 days
    EXPECT_EQ(ToQDate(update.Param(u"Sperrdat_bis"_s).toDouble()), QDate(2025, 2, 28));
}

// ---- The rules of the menus as they open ------------------------------------------------------

TEST(MainCommandStatesTest, MenuItemsByRightsSettingsAndFocus)
{
    TMainState base;
    base.Start = base.Edit = base.Chef = true;
    base.Company = true;
    base.Firma = 1;
    base.Vorerfassung = true;
    using TChange = std::function<void(TMainState &)>;
    const struct
    {
        const char *what;
        TChange change;
        const char16_t *name;
        // Visibility and enabling are decided separately. A hidden entry can still count as
        // enabled, as printing does without the start right, so both values are compared.
        TCommandState expected; // visible, enabled
    } cases[] = {
        {"printer set-up shown with the start right",
         [](TMainState &) {},
         u"mPrinterSetup",
         {true, true}},
        {"printer set-up hidden without it",
         [](TMainState &s) { s.Start = false; },
         u"mPrinterSetup",
         {false, true}},
        {"printing hidden without the start right",
         [](TMainState &s) { s.Start = false; },
         u"mPrint",
         {false, true}},
        {"reload hidden without the start right",
         [](TMainState &s) { s.Start = false; },
         u"mRefresh",
         {false, false}},
        {"export shown with edit and capture", [](TMainState &) {}, u"mExport", {true, true}},
        {"export hidden without capture",
         [](TMainState &s) { s.Vorerfassung = false; },
         u"mExport",
         {false, true}},
        {"export hidden without edit",
         [](TMainState &s) { s.Edit = false; },
         u"mExport",
         {false, true}},
        {"import hidden without the filter library",
         [](TMainState &) {},
         u"mImport",
         {false, true}},
        {"import shown with it",
         [](TMainState &s) { s.ImportFilter = true; },
         u"mImport",
         {true, true}},
        {"actions need a company other than 0",
         [](TMainState &s) { s.Firma = 0; },
         u"mAktionen",
         {true, false}},
        {"templates need the chief",
         [](TMainState &s) { s.Chef = false; },
         u"mBuchungsassistent",
         {true, false}},
        {"column chooser needs a focused list", [](TMainState &) {}, u"mSetFields", {true, false}},
        {"column chooser on the open items",
         [](TMainState &s) { s.Focus = TMainFocus::OpenItems; },
         u"mSetFields",
         {true, true}},
        {"open-item items need marked open items", [](TMainState &) {}, u"mLock", {true, false}},
        {"open-item items with marked open items",
         [](TMainState &s) { s.OpenItemsSelected = 2; },
         u"mCheckedOPs",
         {true, true}},
        {"edit menu copies the new button",
         [](TMainState &s) { s.Historie = true; },
         u"mInsert",
         {true, false}},
        {"the company is always chosen",
         [](TMainState &s) { s = TMainState(); },
         u"tbFirma",
         {true, true}},
    };
    for (const auto &c : cases) {
        // Works on a copy, so that the change of one case does not reach the next.
        TMainState s = base;
        c.change(s);
        const TCommandStates states = MainCommandStates(s);
        const QString name = QString::fromUtf16(c.name);
        // Asked before value(), because value() returns a default state for an unknown name and a
        // misspelt one could then match by chance.
        ASSERT_TRUE(states.contains(name)) << c.what;
        EXPECT_EQ(states.value(name), c.expected) << c.what;
    }
    // every name the window knows is decided
    const TCommandStates all = MainCommandStates(base);
    for (const QString &name : MainCommandNames())
        EXPECT_TRUE(all.contains(name)) << name.toStdString();
}

// ---- The archive search ------------------------------------------------------------------------

TEST(ArchivArgumentTest, AccountWithoutItsKindDigit)
{
    EXPECT_EQ(ArchivArgument(1, u"2024"_s, 200070001, 4711), u"FB BELEG 1 2024 000070001 4711"_s);
    EXPECT_EQ(ArchivArgument(12, u"24/5"_s, 1600, 12345678901.0),
              u"FB BELEG 12 24/5 000001600 12345678901"_s);
}

} // namespace
