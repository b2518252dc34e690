// The invoice book's cost-object picker lists the current company's cost objects by record
// kind and knows the add-on cost accounting from the program settings; every picker the
// invoice book opens shows the demo client's rows once the main window has opened the
// company, and prints them.
#include "invoicebook/forms/CompanyPickerSource.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/forms/ufBuchungenMerken.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/uDataModule.h"
#include "makedemo/DemoClient.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uPersonenkontenThread.h"
#include "platform/Database.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/DBListViewPreload.h"
#include "ui/EditNumeric.h"
#include "ui/PdfText.h"
#include "ui/Printer.h"

#include <QtCore/QScopeGuard>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(CompanyPickerSourceTest, TheCompanysCostObjectsAndTheAddOnCostAccounting)
{
    const auto reset = qScopeGuard([] { SetProgramSettings(TProgramSettings()); });
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"companypickersource"_s));
    const struct
    {
        const char *what;
        bool ulx, obn;
        QStringList tabs;
    } cases[] = {
        {"none", false, false, {u"ohne Satzart"_s}},
        {"Ulx", true, false, {u"KST"_s, u"KTR"_s}},
        {"Obn", false, true, {u"KST"_s, u"KTR"_s}},
    };
    TFirmenListItem firma;
    firma.Firmennummer = 2;
    firma.KORE = true;
    firma.KORESatzart = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TProgramSettings settings;
        settings.UlxIntegration = c.ulx;
        settings.ObnIntegration = c.obn;
        SetProgramSettings(settings);
        const TKSTKTRSource source = CompanyKSTKTRSource();
        EXPECT_EQ(source.AddOnCostAccounting, c.ulx || c.obn);
        // list n of the picker: the cost objects of record kind n + 1
        for (std::size_t i = 0; i < source.Lists.size(); ++i)
            EXPECT_EQ(source.Lists[i], &CompanyLists().KSTSubLists[i + 1]);
        auto dlg = TfKontenselektion::Create<TfKSTKTRSelektion>(nullptr, &firma, TValidLists::All(),
                                                                0, source);
        auto *tab = TestSupport::child<QTabBar>(dlg.get(), u"Tab"_s);
        QStringList texts;
        for (int i = 0; i < tab->count(); ++i)
            texts << tab->tabText(i);
        EXPECT_EQ(texts, c.tabs);
    }
}

namespace {

using TestSupport::child;
using TestSupport::DialogScript;

// The demo client, made once for this program's tests (a few invoices: the pickers need
// the master data).
QString demoRoot()
{
    static const QString root = [] {
        const QString dir = TestSupport::FreshDir(u"pickerdemo"_s);
        DemoClient::TOptions options;
        options.PrivateOdbc = false;
        options.Reports = false;
        options.Invoices = {{1, 4}, {2, 1}, {3, 1}};
        QString error;
        EXPECT_TRUE(DemoClient::Make(dir, options, &error)) << error.toStdString();
        return dir;
    }();
    return root;
}

// The invoice book on the demo client's first company, as the program opens it: its main
// window switches to the company (the personal accounts read at once, or by the background
// reader when the parameter says so).
class PickerDemoTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"pickerdemo-settings"_s));
        db.SetDatabaseName(u"dbMORVEK"_s);
        SuiteDb::OpenSqlite(
            db, SqliteDatabasePath(DemoClient::ServerDir(demoRoot()) + u"/Mandant001"_s));
        SetCurrentDatasourceType(dtTransoft);
        UseInvoiceBookTableNames(dtTransoft);
        units = OpenMasterDataUnits(db);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        settings.PersonenkontenThread = GetParam();
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        SetCurrentRights({berStart, berEdit, berChef});
        TestSupport::Responder().Reset();
    }
    void TearDown() override
    {
        window.reset();
        units.Close();
        SetProgramSettings(TProgramSettings());
        ResetMorvekBasisInfos();
        ResetCurrentDatasourceType();
    }

    // Opens the company in the main window; with the background reader, until it has read.
    TFirmenListItem *openCompany(int nr)
    {
        TFirmenListItem *firma = GetCompanies()->ItemOf(nr);
        EXPECT_NE(firma, nullptr);
        window = std::make_unique<TfMain>(db);
        window->SetCurrentFirma(firma);
        window->AdjustToCompany();
        if (GetParam()) {
            EXPECT_TRUE(QTest::qWaitFor(
                [] {
                    TPersonenkontenThread *reader = PersonenkontenThread();
                    return reader && reader->FinishedKredit() && reader->FinishedDebit();
                },
                60000))
                << "the reader did not finish";
        }
        return firma;
    }

    // Looks at a picker as it opens: its tabs (those named, when given), rows on the open
    // tab and on each named one, and each of those printed with its first and last row.
    DialogScript::Step look(const QString &field, const QStringList &tabs = {})
    {
        return [this, field, tabs](QDialog *d) {
            seen << field;
            SCOPED_TRACE(field.toStdString());
            auto *tab = child<QTabBar>(d, u"Tab"_s);
            auto *list = child<TDBListViewPreload>(d, u"dblData"_s);
            if (!tab || !list) {
                d->reject();
                return;
            }
            QStringList shown;
            for (int i = 0; i < tab->count(); ++i)
                shown << tab->tabText(i);
            if (!tabs.isEmpty())
                EXPECT_EQ(shown, tabs);
            QList<int> pages = {tab->currentIndex()};
            for (const QString &t : tabs)
                pages << int(shown.indexOf(t));
            for (const int page : pages) {
                if (page < 0)
                    continue;
                tab->setCurrentIndex(page);
                SCOPED_TRACE(tab->tabText(page).toStdString());
                EXPECT_GT(list->ItemsCount(), 0) << "no rows";
                if (list->ItemsCount() == 0)
                    continue;
                const int konto = list->ColumnFromCaption(u"Konto"_s);
                EXPECT_GE(konto, 0);
                const QString pdf = TestSupport::FreshDir(u"pickerdemo-print"_s) + u"/picker.pdf"_s;
                Printer().Device().setOutputFormat(QPrinter::PdfFormat);
                Printer().Device().setOutputFileName(pdf);
                TestSupport::click(d, u"sbPrint"_s);
                const std::vector<PdfText::Word> words = PdfText::pdfWords(pdf);
                for (const int row : {0, list->ItemsCount() - 1}) {
                    const QString number = list->GetCellText(konto, row);
                    EXPECT_FALSE(PdfText::find(words, number).empty())
                        << "not printed: " << number.toStdString();
                }
            }
            d->reject();
        };
    }

    TDatabase db;
    TMasterDataUnits units;
    std::unique_ptr<TfMain> window;
    QStringList seen;
};

} // namespace

// F7 in the head's "Debitor/Kreditor" opens "Kontenauswahl" with the debtors and creditors
// of the demo company, F7 in a line's contra account with its general-ledger accounts, the
// cost-centre and cost-unit pickers of a line and the three pickers of the booking template
// show the company's lists as well; each prints its rows.
TEST_P(PickerDemoTest, EveryPickerShowsTheDemosRowsAndPrintsThem)
{
    TFirmenListItem *firma = openCompany(1);
    ASSERT_NE(firma, nullptr);
    const QStringList personal = {u"Debitoren"_s, u"Kreditoren"_s};

    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    auto *kind = child<QComboBox>(&dlg, u"cbBuchungsart"_s);
    const TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        // the head, for a creditor's and a debtor's invoice
        for (int k = 0; k < 2 && k < kind->count(); ++k) {
            TestSupport::choose(kind, k);
            DialogScript script({look(u"Debitor/Kreditor "_s + kind->currentText(), personal)});
            auto *konto = child<QLineEdit>(&d, u"edKonto"_s);
            konto->setFocus();
            QTest::keyClick(konto, Qt::Key_F7);
        }
        // a new line: F7 in its contra account; its cost objects' pickers
        QTimer::singleShot(0, &d, [&] {
            auto *line = d.findChild<TfEditRechzeileNeu *>();
            if (!line) {
                ADD_FAILURE() << "no line editor";
                return;
            }
            {
                DialogScript script({look(u"Gegenkonto"_s, {u"Sachkonten"_s})});
                line->edGegenkonto->setFocus();
                QTest::keyClick(line->edGegenkonto, Qt::Key_F7);
            }
            {
                // the keys' own work: the fields open with a contra account of cost accounting
                DialogScript script({look(u"Kostenstelle"_s)});
                line->sbSelectKSTClick();
            }
            {
                DialogScript script({look(u"Kostenträger"_s)});
                line->sbSelectKTRClick();
            }
            line->Cancel();
        });
        TestSupport::click(&d, u"btInsert"_s);
        TestSupport::Responder().answers = {mrYes};
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_NE(run.result, -1);

    // the booking template's fields
    TfBuchungenMerken templates(nullptr, db, *firma, 1);
    templates.show();
    templates.btInsertClick();
    for (const auto &[edit, what] : {std::pair{u"edGegenkonto"_s, u"Vorlage Gegenkonto"_s},
                                     std::pair{u"edKST"_s, u"Vorlage Kostenstelle"_s},
                                     std::pair{u"edKTR"_s, u"Vorlage Kostenträger"_s}}) {
        const QStringList tabs = edit == u"edGegenkonto"_s
                                     ? QStringList{u"Debitoren"_s, u"Kreditoren"_s, u"Sachkonten"_s}
                                     : QStringList();
        DialogScript script({look(what, tabs)});
        auto *field = child<QLineEdit>(&templates, edit);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F7);
    }
    templates.sbCancelClick();

    EXPECT_EQ(seen, (QStringList{u"Debitor/Kreditor "_s + kind->itemText(0),
                                 u"Debitor/Kreditor "_s + kind->itemText(1), u"Gegenkonto"_s,
                                 u"Kostenstelle"_s, u"Kostenträger"_s, u"Vorlage Gegenkonto"_s,
                                 u"Vorlage Kostenstelle"_s, u"Vorlage Kostenträger"_s}));
}

// F7 in a field where an account is typed opens the picker on that account, not at the top
// of its list: the head's "Debitor/Kreditor" for a debtor's and a creditor's invoice, a
// line's contra account and cost objects, and the booking template's three fields. Each
// picker is opened on the empty field first, and then on the account of its last row typed
// (the field not left).
TEST_P(PickerDemoTest, EveryPickerStandsOnTheTypedAccount)
{
    TFirmenListItem *firma = openCompany(1);
    ASSERT_NE(firma, nullptr);
    struct Seen
    {
        QString focused; // the account of the row the picker stands on
        QString last;    // the account of its last row
    };
    const auto lookAt = [](Seen &seen) {
        return [&seen](QDialog *d) {
            auto *list = child<TDBListViewPreload>(d, u"dblData"_s);
            if (list && list->ItemsCount() > 0) {
                const int konto = list->ColumnFromCaption(u"Konto"_s);
                const int row = list->FocusedRow();
                if (row >= 0 && list->RowSelected(row))
                    seen.focused = list->GetCellText(konto, row);
                seen.last = list->GetCellText(konto, list->ItemsCount() - 1);
            }
            d->reject();
        };
    };
    QStringList checked;
    const auto standsOnTyped = [&](const QString &what, QLineEdit *field,
                                   const std::function<void()> &open) {
        SCOPED_TRACE(what.toStdString());
        checked << what;
        Seen empty;
        field->clear();
        {
            DialogScript script({lookAt(empty)});
            open();
        }
        ASSERT_FALSE(empty.last.isEmpty()) << "no rows";
        EXPECT_TRUE(empty.focused.isEmpty())
            << "the empty field stands on " << empty.focused.toStdString();
        Seen typed;
        // a line's cost objects open with a contra account of cost accounting: the field is
        // taken as open, the picker's own work is what is looked at
        field->setEnabled(true);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, empty.last);
        {
            DialogScript script({lookAt(typed)});
            open();
        }
        EXPECT_EQ(typed.focused, empty.last);
    };
    const auto f7 = [](QLineEdit *field) {
        return [field] {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_F7);
        };
    };

    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    auto *kind = child<QComboBox>(&dlg, u"cbBuchungsart"_s);
    TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        auto *konto = child<QLineEdit>(&d, u"edKonto"_s);
        for (int k = 0; k < 2 && k < kind->count(); ++k) {
            TestSupport::choose(kind, k);
            standsOnTyped(u"Debitor/Kreditor "_s + kind->currentText(), konto, f7(konto));
        }
        konto->clear();
        QTimer::singleShot(0, &d, [&] {
            auto *line = d.findChild<TfEditRechzeileNeu *>();
            if (!line) {
                ADD_FAILURE() << "no line editor";
                return;
            }
            standsOnTyped(u"Gegenkonto"_s, line->edGegenkonto, f7(line->edGegenkonto));
            standsOnTyped(u"Kostenstelle"_s, line->edKST, [line] { line->sbSelectKSTClick(); });
            standsOnTyped(u"Kostenträger"_s, line->edKTR, [line] { line->sbSelectKTRClick(); });
            line->Cancel();
        });
        TestSupport::click(&d, u"btInsert"_s);
        TestSupport::Responder().answers = {mrYes};
        TestSupport::click(&d, u"btCancel"_s);
    });

    TfBuchungenMerken templates(nullptr, db, *firma, 1);
    templates.show();
    templates.btInsertClick();
    for (const auto &[edit, what] : {std::pair{u"edGegenkonto"_s, u"Vorlage Gegenkonto"_s},
                                     std::pair{u"edKST"_s, u"Vorlage Kostenstelle"_s},
                                     std::pair{u"edKTR"_s, u"Vorlage Kostenträger"_s}}) {
        auto *field = child<QLineEdit>(&templates, edit);
        standsOnTyped(what, field, f7(field));
    }
    templates.sbCancelClick();

    EXPECT_EQ(checked, (QStringList{u"Debitor/Kreditor "_s + kind->itemText(0),
                                    u"Debitor/Kreditor "_s + kind->itemText(1), u"Gegenkonto"_s,
                                    u"Kostenstelle"_s, u"Kostenträger"_s, u"Vorlage Gegenkonto"_s,
                                    u"Vorlage Kostenstelle"_s, u"Vorlage Kostenträger"_s}));
}

INSTANTIATE_TEST_SUITE_P(Reading, PickerDemoTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "InTheBackground" : "AtOnce";
                         });
