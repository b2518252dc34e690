// The booking-template editor in the master-data browser, on both engines: insert with
// the name split over two columns, edit, delete, the question before a record change with
// unsaved input, a failing save shown with the input kept, an unchanged record not
// written, the tax key of a personal contra account, and a template's stored key kept
// until the user changes its account.
#include "invoicebook/forms/ufBuchungenMerken.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uRegistry.h"
#include "invoicebook/BookingTemplates.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/DBListViewPreload.h"
#include "ui/uOOCalc.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 45 characters and more: the first 25 and the next 20 are stored apart.
std::string shown()
{
    return TestSupport::Responder().Texts().join(u" | "_s).toStdString();
}

const QString kLongName = u"Reparatur Förderband Halle Süd und Nordtor — Rest"_s;

class BuchungenMerkenTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"templates-settings"_s));
        firma.Firmennummer = 1;
    }
    void TearDown() override { ResetCurrentDatasourceType(); }

    QString table() const { return builder.Table(u"LMRechnungen"_s).Name(engine.Kind); }
    // The list's names in order.
    static QStringList names(TfBuchungenMerken &dlg)
    {
        QStringList result;
        TDBListViewPreload *list = dlg.dblSelection();
        for (int r = 0; r < list->ItemsCount(); ++r)
            result << list->Item(r)->Text(1);
        return result;
    }
    static void selectName(TfBuchungenMerken &dlg, const QString &name)
    {
        TDBListViewPreload *list = dlg.dblSelection();
        for (int r = 0; r < list->ItemsCount(); ++r) {
            if (list->Item(r)->Text(1) == name) {
                // one change of the selection, as a click makes it
                list->selectionModel()->select(list->model()->index(r, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
                return;
            }
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    static QLineEdit *edit(TfBuchungenMerken &dlg, const char16_t *name)
    {
        return TestSupport::child<QLineEdit>(&dlg, QString::fromUtf16(name));
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenListItem firma;
};

TEST_P(BuchungenMerkenTest, InsertEditAndDelete)
{
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    // the company's own templates and those of every company, by name
    EXPECT_EQ(names(dlg),
              (QStringList{u"Büromaterial"_s, u"Miete"_s, u"Wartung Maschinenhalle 2 Nord"_s,
                           u"Wartung Maschinenhalle 2 Nord"_s}));
    EXPECT_FALSE(dlg.IsEditing());

    // insert: a long name, for every company, booking kind "Eingangsrechnung"
    dlg.btInsertClick();
    ASSERT_TRUE(dlg.IsEditing());
    EXPECT_TRUE(dlg.Inserting());
    TestSupport::typeInto(edit(dlg, u"edBez"), kLongName);
    TestSupport::child<QCheckBox>(&dlg, u"cbUebergreifend"_s)->setChecked(true);
    TestSupport::typeInto(edit(dlg, u"edBuchungstext"), u"Instandhaltung"_s);
    TestSupport::typeInto(edit(dlg, u"edGegenkonto"), u"4650.0"_s);
    TestSupport::choose(TestSupport::child<QComboBox>(&dlg, u"cbBS"_s), 4);
    dlg.sbSaveClick();
    EXPECT_FALSE(dlg.IsEditing());
    const int id = dlg.CurrentID();
    ASSERT_GT(id, 0);
    const QList<TRechnungRow> rows = InvoiceRows::Read(db, u"LfdNr = :V"_s, id);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Firmennummer, 0);
    EXPECT_EQ(rows[0].KontoNr, 0);
    EXPECT_EQ(rows[0].Kasse, 0);
    EXPECT_EQ(rows[0].Fremdbelegnummer, kLongName.left(25));
    EXPECT_EQ(rows[0].Zuordnungstext.trimmed(), kLongName.mid(25, 20).trimmed());
    EXPECT_EQ(rows[0].Gegenkonto, 4650);
    EXPECT_EQ(rows[0].Buchungsschluessel, 4);
    // (the blank at the end of the 45 characters is not kept)
    EXPECT_TRUE(names(dlg).contains(kLongName.left(45).trimmed()));
    EXPECT_EQ(dlg.dblSelection()->Item(dlg.dblSelection()->SelectedRow())->Data(), id);

    // edit: another booking text
    selectName(dlg, u"Miete"_s);
    const int miete = dlg.CurrentID();
    dlg.sbEditClick();
    ASSERT_TRUE(dlg.IsEditing());
    TestSupport::typeInto(edit(dlg, u"edBuchungstext"), u"Miete Lager"_s);
    dlg.sbSaveClick();
    EXPECT_FALSE(dlg.IsEditing());
    EXPECT_EQ(LoadBookingTemplate(db, miete)->Buchungstext, u"Miete Lager"_s);

    // delete, after the question
    TestSupport::Responder().answers = {mrYes};
    dlg.btDeleteClick();
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1) << shown();
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Wollen Sie den aktiven Datensatz löschen?"_s);
    EXPECT_EQ(TestSupport::Responder().messages[0].caption, u"Satz löschen..."_s);
    EXPECT_FALSE(LoadBookingTemplate(db, miete).has_value());
    EXPECT_FALSE(names(dlg).contains(u"Miete"_s));
    EXPECT_EQ(dlg.CurrentID(), -1);
}

TEST_P(BuchungenMerkenTest, RecordChangeAsksForUnsavedInput)
{
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    selectName(dlg, u"Miete"_s);
    const int miete = dlg.CurrentID();
    dlg.sbEditClick();
    TestSupport::typeInto(edit(dlg, u"edBuchungstext"), u"Miete neu"_s);

    // Cancel: the record and the input stay
    TestSupport::Responder().answers = {mrCancel};
    dlg.dblSelection()->setEnabled(true); // the user reaches the list (e.g. by mouse)
    selectName(dlg, u"Büromaterial"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1) << shown();
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Wollen Sie die geänderten Daten speichern?"_s);
    EXPECT_EQ(TestSupport::Responder().messages[0].caption, u"Datensatzwechsel"_s);
    EXPECT_EQ(dlg.CurrentID(), miete);
    EXPECT_TRUE(dlg.IsEditing());
    EXPECT_EQ(edit(dlg, u"edBuchungstext")->text(), u"Miete neu"_s);

    // No: the input is dropped, the other record shown
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrNo};
    selectName(dlg, u"Büromaterial"_s);
    EXPECT_EQ(TestSupport::Responder().messages.size(), 1) << shown();
    EXPECT_FALSE(dlg.IsEditing());
    EXPECT_NE(dlg.CurrentID(), miete);
    EXPECT_EQ(edit(dlg, u"edBuchungstext")->text(), u"Büromaterial"_s);
    EXPECT_EQ(LoadBookingTemplate(db, miete)->Buchungstext, u"Miete"_s);

    // Yes: saved, then the change
    dlg.sbEditClick();
    TestSupport::typeInto(edit(dlg, u"edBuchungstext"), u"Papier"_s);
    const int bueromaterial = dlg.CurrentID();
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrYes};
    dlg.dblSelection()->setEnabled(true);
    selectName(dlg, u"Miete"_s);
    EXPECT_EQ(dlg.CurrentID(), miete);
    EXPECT_EQ(LoadBookingTemplate(db, bueromaterial)->Buchungstext, u"Papier"_s);
}

TEST_P(BuchungenMerkenTest, FailingSaveIsShownAndKeepsTheInput)
{
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    selectName(dlg, u"Miete"_s);
    const int miete = dlg.CurrentID();

    // an unchanged record is not written: the missing table goes unnoticed
    db.Execute(u"ALTER TABLE "_s + table() + u" RENAME TO lmr_weg"_s);
    dlg.sbEditClick();
    dlg.sbSaveClick();
    EXPECT_FALSE(dlg.IsEditing());
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty()) << shown();

    // a changed one fails: shown, still editing, the input kept
    dlg.sbEditClick();
    TestSupport::typeInto(edit(dlg, u"edBuchungstext"), u"Miete Büro"_s);
    dlg.sbSaveClick();
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1) << shown();
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
        u"Fehler beim Speichern des Datensatzes."_s));
    EXPECT_TRUE(dlg.IsEditing());
    EXPECT_EQ(edit(dlg, u"edBuchungstext")->text(), u"Miete Büro"_s);

    // the same for a new record
    db.Execute(u"ALTER TABLE lmr_weg RENAME TO "_s + table());
    dlg.sbSaveClick();
    EXPECT_FALSE(dlg.IsEditing());
    EXPECT_EQ(LoadBookingTemplate(db, miete)->Buchungstext, u"Miete Büro"_s);
    db.Execute(u"ALTER TABLE "_s + table() + u" RENAME TO lmr_weg"_s);
    TestSupport::Responder().Reset();
    dlg.btInsertClick();
    TestSupport::typeInto(edit(dlg, u"edBez"), u"Porto"_s);
    dlg.sbSaveClick();
    db.Execute(u"ALTER TABLE lmr_weg RENAME TO "_s + table());
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1) << shown();
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
        u"Fehler beim Anlegen des Datensatzes."_s));
    EXPECT_TRUE(dlg.IsEditing());
    EXPECT_TRUE(dlg.Inserting());
    dlg.sbSaveClick();
    EXPECT_FALSE(dlg.IsEditing());
    EXPECT_TRUE(names(dlg).contains(u"Porto"_s));
}

TEST_P(BuchungenMerkenTest, PersonalContraAccountTakesNoTaxKey)
{
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    auto *tax = TestSupport::child<QComboBox>(&dlg, u"cbUStSchl"_s);
    selectName(dlg, u"Miete"_s);
    dlg.sbEditClick();
    EXPECT_TRUE(tax->isEnabled());
    TestSupport::typeInto(edit(dlg, u"edGegenkonto"), u"70001.2"_s);
    dlg.edGegenkontoExit();
    EXPECT_FALSE(tax->isEnabled());
    EXPECT_EQ(tax->currentIndex(), -1);
    dlg.sbSaveClick();
    const std::optional<TBookingTemplate> t = LoadBookingTemplate(db, dlg.CurrentID());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->Gegenkonto, MakeKonto(kaKreditor, 70001));
    EXPECT_EQ(t->UstSchluessel, 0);
}

// A template shows what it holds: opened for editing and saved without a change, it keeps its
// tax key whatever its contra account proposes (a key of its own, or none for an account
// without tax); an account the user changes to brings its rule.
TEST_P(BuchungenMerkenTest, ATemplateKeepsItsKeyUntilTheUserChangesTheAccount)
{
    // the company's accounts and tax keys, as the company switch reads them
    InitFirmen32(QString(), varFiBu, &db);
    InitKontenstamm32(QString(), varFiBu, &db);
    InitMWST32(QString(), varFiBu, &db);
    struct TDone
    {
        ~TDone()
        {
            CompanyLists().Reset();
            DoneMWST32();
            DoneKontenstamm32();
            DoneFirmen32();
        }
    } done;
    firma.UEBERGR_STEUERS = true;
    TKontenList *ledger = nullptr;
    GetSachkonten(1, 1, ledger);
    GetMWSTTabFirma(CompanyLists().MWST, firma, Date());
    TKontenListItem *buero = FindKonto(&firma, 4930, 7);
    TKontenListItem *ohne = FindKonto(&firma, 8125, 7);
    ASSERT_NE(buero, nullptr);
    ASSERT_NE(ohne, nullptr);
    const auto rule = [](TKontenListItem *k, int key, bool withoutTax) {
        k->UStSchl = qint16(key);
        k->OhneUst = withoutTax;
    };
    rule(ohne, 0, true);

    const struct
    {
        const char *what;
        int key;
        bool withoutTax;
    } rules[] = {{"a key of its own", 2, false}, {"no tax", 0, true}};
    for (const auto &r : rules) {
        SCOPED_TRACE(r.what);
        rule(buero, r.key, r.withoutTax);
        TfBuchungenMerken dlg(nullptr, db, firma, 1);
        selectName(dlg, u"Büromaterial"_s);
        const std::optional<TBookingTemplate> before = LoadBookingTemplate(db, dlg.CurrentID());
        ASSERT_TRUE(before.has_value());
        ASSERT_EQ(before->Gegenkonto, 4930);
        ASSERT_EQ(before->UstSchluessel, 1);
        dlg.sbEditClick();
        dlg.sbSaveClick();
        EXPECT_FALSE(dlg.IsEditing());
        EXPECT_TRUE(LoadBookingTemplate(db, dlg.CurrentID()) == before);
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty()) << shown();
    }

    // the user changes the account: one without tax takes the key, one with a key of its
    // own brings it
    rule(buero, 2, false);
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    auto *tax = TestSupport::child<QComboBox>(&dlg, u"cbUStSchl"_s);
    selectName(dlg, u"Büromaterial"_s);
    dlg.sbEditClick();
    TestSupport::typeInto(edit(dlg, u"edGegenkonto"), u"8125.0"_s);
    dlg.edGegenkontoExit();
    EXPECT_EQ(tax->currentIndex(), -1);
    TestSupport::typeInto(edit(dlg, u"edGegenkonto"), u"4930.0"_s);
    dlg.edGegenkontoExit();
    EXPECT_EQ(tax->currentData().toInt(), 2);
    dlg.sbSaveClick();
    const std::optional<TBookingTemplate> t = LoadBookingTemplate(db, dlg.CurrentID());
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->Gegenkonto, 4930);
    EXPECT_EQ(t->UstSchluessel, 2);
}

// An account typed without its point ("49300"), its picker opened and left by Escape: the
// field holds the account as it was read ("4930.0"), which the save stores; the same for
// the cost centre.
TEST_P(BuchungenMerkenTest, APickerLeftByEscapeLeavesTheAccountAsItIsRead)
{
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    selectName(dlg, u"Büromaterial"_s);
    const int id = dlg.CurrentID();
    dlg.sbEditClick();
    ASSERT_TRUE(dlg.IsEditing());
    TestSupport::typeInto(edit(dlg, u"edGegenkonto"), u"49300"_s);
    TestSupport::typeInto(edit(dlg, u"edKST"), u"01100"_s);
    TestSupport::DialogScript script({[](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
                                      [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }});
    QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    QApplication::sendEvent(edit(dlg, u"edGegenkonto"), &f7);
    QApplication::sendEvent(edit(dlg, u"edKST"), &f7);
    EXPECT_EQ(script.Seen().size(), 2);
    EXPECT_EQ(edit(dlg, u"edGegenkonto")->text(), u"4930.0"_s);
    EXPECT_EQ(edit(dlg, u"edKST")->text(), KontoToStr(1100, firma.KORESatzart));
    TestSupport::Responder().Reset();
    dlg.sbSaveClick();
    EXPECT_FALSE(dlg.IsEditing()) << shown();
    const std::optional<TBookingTemplate> t = LoadBookingTemplate(db, id);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->Gegenkonto, 4930);
    EXPECT_EQ(t->KST, 1100);
}

// The pickers open only while editing; F7 in the field opens its picker, and a picker left
// with Cancel changes nothing.
TEST_P(BuchungenMerkenTest, PickersOpenFromTheirFieldsWhileEditing)
{
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    selectName(dlg, u"Miete"_s);
    {
        TestSupport::DialogScript script({});
        dlg.sbSelectGKtoClick();
        EXPECT_TRUE(script.Seen().isEmpty()) << "not while viewing";
    }
    dlg.sbEditClick();
    const QString before = edit(dlg, u"edGegenkonto")->text();
    TestSupport::DialogScript script({[](QDialog *d) { d->reject(); },
                                      [](QDialog *d) { d->reject(); },
                                      [](QDialog *d) { d->reject(); }});
    dlg.sbSelectGKtoClick();
    dlg.sbSelectKSTClick();
    QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
    QApplication::sendEvent(edit(dlg, u"edKTR"), &f7);
    EXPECT_EQ(script.Seen(), (QStringList{u"TfKontenselektion"_s, u"TfKSTKTRSelektion"_s,
                                          u"TfKSTKTRSelektion"_s}));
    EXPECT_EQ(edit(dlg, u"edGegenkonto")->text(), before);
    EXPECT_TRUE(dlg.IsEditing());
}

// The list's column of names carries the name field's caption (not the stored column's
// name) and is wide enough for its longest name.
TEST_P(BuchungenMerkenTest, NameColumnHasTheFieldsCaptionAndRoomForItsNames)
{
    // the longest name a template holds (stored without its trailing blank)
    const QString longest = kLongName.left(TemplateNameLength).trimmed();
    TBookingTemplate long45;
    long45.Kasse = 1;
    long45.Name = longest;
    InsertBookingTemplate(db, long45);
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    TDBListViewPreload *list = dlg.dblSelection();
    ASSERT_GT(list->ColumnCount(), 1);
    EXPECT_EQ(list->Column(1)->Caption(), TemplateNameCaption);
    EXPECT_EQ(list->GetHeaderCaption(1), TemplateNameCaption);
    EXPECT_TRUE(names(dlg).contains(longest));
    const int width = list->Column(1)->Width();
    EXPECT_GT(width, list->CanvasTextWidth(longest));
    for (const QString &name : names(dlg))
        EXPECT_GT(width, list->CanvasTextWidth(name)) << name.toStdString();
    EXPECT_GT(width, list->CanvasTextWidth(TemplateNameCaption));
    EXPECT_EQ(TestSupport::child<QLabel>(&dlg, u"lbBezCaption"_s)->text(), TemplateNameCaption);
}

TEST_P(BuchungenMerkenTest, ListLayoutIsKeptPerUser)
{
    QByteArray layout;
    {
        TfBuchungenMerken dlg(nullptr, db, firma, 1);
        dlg.dblSelection()->SetColumnWidth(1, 321);
        dlg.dblSelection()->OnHeaderSized(*dlg.dblSelection(), 1, 321);
        layout = dlg.dblSelection()->BuildSaveString(false);
        dlg.reject();
    }
    EXPECT_EQ(GetHKLocal(LumerantSection(), u"__fBuchungenMerken.dblSelection"_s), layout);
    TfBuchungenMerken again(nullptr, db, firma, 1);
    EXPECT_EQ(again.dblSelection()->Column(1)->Width(), 321);
}

TEST_P(BuchungenMerkenTest, TheListsPopupMenuChoosesColumnsAndExports)
{
    TfBuchungenMerken dlg(nullptr, db, firma, 1);
    QMenu *menu = dlg.pmSelection();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{u"&Felder einstellen"_s, u"Liste nach E&xcel exportieren"_s,
                                  u"Liste &drucken"_s}));

    // the column chooser on the list: a column fewer, stored at once and the list reloaded
    const int columns = dlg.dblSelection()->ColumnCount();
    ASSERT_GT(columns, 1);
    const int rows = dlg.dblSelection()->ItemsCount();
    QString chooser;
    TestSupport::DialogScript script({[&](QDialog *chooserDlg) {
        chooser = chooserDlg->objectName();
        auto *chosen = TestSupport::child<QListWidget>(chooserDlg, u"DstList"_s);
        chosen->clearSelection();
        if (chosen->count() > 1)
            chosen->item(chosen->count() - 1)->setSelected(true);
        TestSupport::child<QToolButton>(chooserDlg, u"ExcludeBtn"_s)->click();
        auto *ok = TestSupport::child<QPushButton>(chooserDlg, u"btOK"_s);
        if (ok->isEnabled())
            ok->click();
        else
            chooserDlg->reject(); // the test fails below, but does not hang
    }});
    menu->findChild<QAction *>(u"mSetFields"_s)->trigger();
    EXPECT_EQ(chooser, u"fFeldauswahl"_s);
    EXPECT_LT(dlg.dblSelection()->ColumnCount(), columns);
    EXPECT_EQ(dlg.dblSelection()->ItemsCount(), rows);
    EXPECT_EQ(GetHKLocal(LumerantSection(), u"__fBuchungenMerken.dblSelection"_s),
              dlg.dblSelection()->BuildSaveString(false));

    // the list to the spreadsheet program
    QStringList files;
    const TSpreadsheetOpener before = SetSpreadsheetOpener([&](const QString &file) {
        files << file;
        return true;
    });
    menu->findChild<QAction *>(u"mExcelExport"_s)->trigger();
    SetSpreadsheetOpener(before);
    EXPECT_EQ(files.size(), 1);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, BuchungenMerkenTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
