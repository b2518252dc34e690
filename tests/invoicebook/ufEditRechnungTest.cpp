// The invoice editor on the suite database, driven offscreen by the controls' names: a
// stored invoice with its lines and sums, a line edited in place, a line added and one
// marked for deletion, cancel leaving every row of the table as it was, a reversal opened
// read-only, and a three-line invoice captured with the keyboard alone.
#include "invoicebook/forms/ufEditRechnung.h"

#include "common/CuttingProxy.h"
#include "common/DialogDriver.h"
#include "common/PaintLog.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtMath.h"
#include "foundation/uDate.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/RechnungSpeichern.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/RechZeilenListe.h"
#include "invoicebook/forms/ufBuchungenMerken.h"
#include "invoicebook/forms/ufDivAdresseingabe.h"
#include "invoicebook/forms/ufEditRechzeileEasy.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/forms/ufScanDocument.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/DBListViewPreload.h"
#include "ui/DatabaseWaitDisplay.h"
#include "ui/EditNumeric.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

const QString kVerwerfen = u"Die Buchung wurde verändert und ist nicht gespeichert. Wollen Sie "
                           u"die Änderungen verwerfen?"_s;

// Runs steps one after the other from the event loop; a step may open a modal loop (the
// line editor), and the next step then runs inside it.
class Script
{
public:
    void Add(std::function<void()> step) { m_steps.push_back(std::move(step)); }
    void Start()
    {
        QTimer::singleShot(0, &m_context, [this] { run(); });
    }
    bool Finished() const { return m_next == m_steps.size(); }

private:
    void run()
    {
        if (m_next >= m_steps.size())
            return;
        const std::function<void()> step = m_steps[m_next++];
        QTimer::singleShot(0, &m_context, [this] { run(); });
        step();
    }
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
    // a timer still pending when the script ends goes with it
    QObject m_context;
};

QWidget *focused()
{
    QWidget *w = QApplication::focusWidget();
    EXPECT_NE(w, nullptr) << "no control has the focus";
    return w;
}

void press(int key)
{
    if (QWidget *w = focused())
        QTest::keyClick(w, Qt::Key(key));
}

void typeText(const QString &text)
{
    if (QWidget *w = focused())
        QTest::keyClicks(w, text);
}

QString focusedName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

class EditRechnungTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"editrechnung"_s));
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        InitFirmen32(LumerantSection(), varFiBu, &db);
        InitMWST32(LumerantSection(), varFiBu, &db);
        InitZahlkond32(LumerantSection(), varFiBu, &db);
        InitKontenstamm32(LumerantSection(), varFiBu, &db);
        InitKST32(LumerantSection(), varFiBu, &db);
        SetSachkontenFilter(true, true);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        SetCurrentRights({berStart, berEdit, berChef});

        firma = GetCompanies()->ItemOf(1);
        ASSERT_NE(firma, nullptr);
        TCompanyLoadSettings load;
        load.Vorerfassung = true;
        load.AlleBuchungsarten = true;
        const TCompanyStep step = [](const QString &, const QString &) {};
        LoadCompanyMasterData(*firma, db, load, step, {});
        LoadAssignmentTexts(1, db, step);
        LoadOtherDesignations(1, db, step);
        // no SANE look-up behind the editors: no scanner unless a test says otherwise
        TScannerProbe::Instance().SetProbe([] { return QStringList(); });
    }
    void TearDown() override
    {
        TScannerProbe::Instance().SetProbe([] { return QStringList(); });
        CompanyLists().Reset();
        DoneKST32();
        DoneKontenstamm32();
        DoneZahlkond32();
        DoneMWST32();
        DoneFirmen32();
        ResetCurrentDatasourceType();
    }

    // The first head of company 1 with the key, status "0" and at least that many lines.
    int headWith(int key, int lines)
    {
        const QList<QVariantMap> &rows = builder.Table(u"LMRechnungen"_s).Rows;
        for (const QVariantMap &r : rows) {
            if (r.value(u"Firmennummer"_s).toInt() != 1 ||
                r.value(u"KopfsatzLfdNr"_s).toInt() != 0 ||
                r.value(u"Buchungsschluessel"_s).toInt() != key ||
                r.value(u"Status"_s).toString() != u"0"_s)
                continue;
            const int lfdNr = r.value(u"LfdNr"_s).toInt();
            int count = 0;
            for (const QVariantMap &l : rows)
                count += l.value(u"KopfsatzLfdNr"_s).toInt() == lfdNr ? 1 : 0;
            if (count >= lines)
                return lfdNr;
        }
        ADD_FAILURE() << "no such invoice in the fixture";
        return -1;
    }

    // Every row of the invoice table, in order.
    QList<TRechnungRow> allRows()
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT * FROM  LMRechnungen ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.Open();
        QList<TRechnungRow> rows;
        for (; !q.Eof(); q.Next())
            rows << ReadRechnungRow(q);
        return rows;
    }

    // A creditor of company 1 that is neither sundry nor locked.
    static const TKontenListItem *normalKreditor()
    {
        for (int i = 0; CompanyLists().Kreditoren && i < CompanyLists().Kreditoren->Count(); ++i) {
            const TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
            // without a fixed contra account or tax key of its own, which the lines would
            // propose
            if (k->Firmennummer == 1 && k->Kontenart != 2 && !k->IsLocked(Now()) &&
                k->FixSachkonto == 0 && k->UStSchl == 0)
                return k;
        }
        return nullptr;
    }

    // Edits the row in place with the steps run while the line editor is open.
    static void editRow(TfEditRechnung &dlg, int row, const std::function<void()> &steps)
    {
        dlg.dblRechAufteilung()->SelectRow(row);
        QTimer::singleShot(0, steps);
        dlg.dblRechAufteilungKey_Enter();
    }

    // Cancels every line editor still open (after a failed step, so that the test goes on).
    static void closeLineEditors(TfEditRechnung &dlg)
    {
        for (TRechzeileInPlace *e : dlg.findChildren<TRechzeileInPlace *>()) {
            if (e->ModalResult() == mrNone)
                e->Done(mrCancel);
        }
    }

    // Opens the first invoice of kind 4 with a line in the shown, active editor (the line
    // editor takes keys only in the active window).
    void openActive(TfEditRechnung &dlg)
    {
        ASSERT_TRUE(dlg.StartEdit(headWith(4, 1), 0, 0, false));
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenListItem *firma = nullptr;
};

TEST_P(EditRechnungTest, OpensAStoredInvoiceWithItsLinesAndSums)
{
    const int head = headWith(4, 1);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    EXPECT_EQ(dlg.windowTitle(), u"Buchung bearbeiten"_s);
    EXPECT_FALSE(dlg.IsReadOnly);
    EXPECT_GE(dlg.Zeilen().Count(), 1);
    const double fw = dlg.Kopf().Row.FW_Betrag;
    EXPECT_LT(fw, 0); // an incoming invoice
    EXPECT_EQ(dlg.hcSum()->SectionText(rzBrutto), BetragText(-fw));
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edBelegNr"_s)->text(),
              Format(u"%.0f"_s, {dlg.Kopf().Row.Belegnummer}));
    EXPECT_EQ(child<TEditNumeric>(&dlg, u"edBruttoNum"_s)->text(), BetragText(fw));
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbBuchungsart"_s)->currentText(), u"4 - Eingangsrechnung"_s);
    // the lines show their tax text and contra account as the list writes them
    const TRechZeile &first = dlg.Zeilen().Zeile(0);
    EXPECT_TRUE(first.UStText.contains(u"%"_s)) << first.UStText.toStdString();
    EXPECT_TRUE(first.Gegenkonto.isEmpty() || first.Gegenkonto.endsWith(u".0"_s));
    EXPECT_NEAR(first.Netto + first.Steuer, first.Brutto, 0.001);
    // an invoice offers the kinds 3 to 6
    EXPECT_EQ(TestSupport::entries(child<QComboBox>(&dlg, u"cbBuchungsart"_s)).size(), 4);
    EXPECT_FALSE(dlg.Kopf().Modified());
}

// One sign rule on the screen: the head's gross and net stand on the head's side (an
// incoming invoice negative, an outgoing one positive), its tax and the sums of the lines on
// the lines' side, with the opposite sign; the tax field is the lines' tax sum.
TEST_P(EditRechnungTest, TheHeadAndTheSumsFollowTheBookingSidesSignRule)
{
    const int head = headWith(4, 1);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    auto *kind = child<QComboBox>(&dlg, u"cbBuchungsart"_s);
    const struct
    {
        const char *kind;
        int headSign;
    } cases[] = {{"4 - Eingangsrechnung", -1}, {"3 - Ausgangsrechnung", +1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const int at = kind->findText(QString::fromLatin1(c.kind));
        ASSERT_GE(at, 0);
        kind->setCurrentIndex(at);
        dlg.cbBuchungsartExit();
        const auto shown = [&](const char *name) {
            return child<QLineEdit>(&dlg, QString::fromLatin1(name))->text();
        };
        const double gross = ParseFloatOrZero(shown("edBruttoNum"));
        const double net = ParseFloatOrZero(shown("edNetto"));
        const double tax = ParseFloatOrZero(shown("edSteuer"));
        ASSERT_NE(tax, 0) << "the fixture's lines carry tax";
        EXPECT_EQ(FloatSign(gross), c.headSign);
        EXPECT_EQ(FloatSign(net), c.headSign);
        EXPECT_EQ(FloatSign(tax), -c.headSign);
        EXPECT_EQ(shown("edBruttoNum"), BetragText(dlg.Kopf().Row.FW_Betrag));
        EXPECT_EQ(shown("edNetto"), BetragText(gross + tax));
        EXPECT_EQ(dlg.hcSum()->SectionText(rzBrutto), BetragText(-gross));
        EXPECT_EQ(dlg.hcSum()->SectionText(rzNetto), BetragText(-net));
        EXPECT_EQ(dlg.hcSum()->SectionText(rzSteuer), shown("edSteuer"));
    }
}

TEST_P(EditRechnungTest, EditsALineInPlace)
{
    // a company without branches
    firma->Filiallogik = false;
    const int head = headWith(4, 1);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    dlg.show();
    // the in-place editor confirms the focused field on F3: the window must be active
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    const TRechZeile before = dlg.Zeilen().Zeile(0);
    bool seen = false;
    editRow(dlg, 0, [&] {
        auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
        ASSERT_NE(editor, nullptr);
        seen = true;
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->pnlBrutto->text(), BetragText(before.Brutto) + u' ');
        // the editor lies over the row and the two buttons of the dialog
        const QRect save(child<QPushButton>(&dlg, u"btSaveClose"_s)->mapTo(&dlg, QPoint()),
                         child<QPushButton>(&dlg, u"btSaveClose"_s)->size());
        EXPECT_EQ(QRect(editor->btOK2->mapTo(&dlg, QPoint()), editor->btOK2->size()), save);
        editor->edUstSchl->setText(u"1"_s);
        editor->edUstSchlExit();
        editor->edNetto->setFocus();
        TestSupport::typeInto(editor->edNetto, u"50"_s);
        // the fixture's line books on a contra account the checks refuse: one that passes
        editor->edGegenkonto->setFocus();
        TestSupport::typeInto(editor->edGegenkonto, u"49300"_s);
        QTest::keyClick(editor->edGegenkonto, Qt::Key_F3);
        // a refused OK leaves the editor open: it is cancelled, not waited for (an accepted
        // one ends the editor's loop once this step returns)
        if (editor->ModalResult() != mrOk) {
            ADD_FAILURE() << "the line editor refused OK: "
                          << TestSupport::Responder().Texts().join(u'|').toStdString() << " beeps "
                          << TestSupport::Responder().beeps << " focus "
                          << focusedName().toStdString();
            QTest::keyClick(editor->edGegenkonto, Qt::Key_Escape);
        }
    });
    ASSERT_TRUE(seen);
    const TRechZeile &after = dlg.Zeilen().Zeile(0);
    EXPECT_NEAR(after.Netto, 50, 0.001);
    EXPECT_NEAR(after.Steuer, 9.5, 0.001);
    EXPECT_NEAR(after.Brutto, 59.5, 0.001);
    EXPECT_EQ(after.LfdNr, before.LfdNr);
    EXPECT_EQ(dlg.hcSum()->SectionText(rzBrutto), BetragText(dlg.Zeilen().SummeBrutto()));
    EXPECT_NEAR(dlg.Kopf().Row.Steuerbetrag, dlg.Zeilen().SummeSteuer(), 0.001);
    EXPECT_TRUE(dlg.findChildren<TfEditRechzeileNeu *>().isEmpty());
}

// The line editor never turns a typed amount into another number and never refuses
// without saying which field and why; the typed text stays to be corrected.
TEST_P(EditRechnungTest, TheLineEditorSaysWhyItRefusesAFieldAndKeepsTheText)
{
    firma->Filiallogik = false;
    const int head = headWith(4, 1);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    dlg.show();
    const TRechZeile before = dlg.Zeilen().Zeile(0);
    bool seen = false;
    editRow(dlg, 0, [&] {
        auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
        ASSERT_NE(editor, nullptr);
        seen = true;
        const struct
        {
            QLineEdit *field;
            QString typed;
            std::function<void()> leave;
            QString hint;
        } cases[] = {
            {editor->edNetto, u"99999999999999999"_s, [editor] { editor->edNettoExit(); },
             BetragRahmenHinweis(u"Netto"_s)},
            {editor->edSteuer, u"-99999999999999999"_s, [editor] { editor->edSteuerExit(); },
             BetragRahmenHinweis(u"Steuer"_s)},
            {editor->edGegenkonto, u"4x"_s, [editor] { editor->edGegenkontoExit(); },
             u"Gegenkonto: \u201e4x\u201c ist keine gültige Nummer."_s},
        };
        for (const auto &c : cases) {
            c.field->setFocus();
            c.field->setText(c.typed);
            c.leave();
            EXPECT_EQ(editor->Hinweis(), c.hint) << c.typed.toStdString();
            EXPECT_EQ(c.field->text(), c.typed) << "the typed text stays";
        }
        EXPECT_TRUE(BetragRahmenHinweis(u"Netto"_s).startsWith(u"Netto: Der Betrag ist zu groß"_s));
        QTest::keyClick(editor->edNetto, Qt::Key_Escape);
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(dlg.Zeilen().Zeile(0), before);
}

TEST_P(EditRechnungTest, CancellingTheLineEditorLeavesTheLine)
{
    const int head = headWith(4, 1);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    dlg.show();
    const TRechZeile before = dlg.Zeilen().Zeile(0);
    editRow(dlg, 0, [&] {
        auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
        ASSERT_NE(editor, nullptr);
        editor->edNetto->setFocus();
        TestSupport::typeInto(editor->edNetto, u"1"_s);
        QTest::keyClick(editor->edNetto, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.Zeilen().Zeile(0), before);
    EXPECT_TRUE(dlg.isVisible()); // Escape closed the line, not the invoice
}

// Keyboard only: Return or Tab moves along the line to its OK button, and Return on OK
// stores the line as a click does.
TEST_P(EditRechnungTest, ReturnOnTheLinesOKButtonStoresTheLine)
{
    firma->Filiallogik = false;
    TfEditRechnung dlg(db);
    openActive(dlg);
    if (HasFatalFailure())
        return;
    // the line books on the account typed below already: an account with a tax key of its
    // own (the fixture's 3400) would put its key into the line when the line opens
    TRechZeile first = dlg.Zeilen().Zeile(0);
    first.SetzeGegenkonto(4930);
    dlg.Zeilen().Setzen(0, first);
    const struct
    {
        const char *what;
        int moveKey;
        QString netto;
    } cases[] = {{"along by Return", Qt::Key_Return, u"50"_s},
                 {"along by Tab", Qt::Key_Tab, u"40"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::Responder().Reset();
        bool seen = false;
        QStringList path;
        editRow(dlg, 0, [&] {
            auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
            ASSERT_NE(editor, nullptr);
            seen = true;
            editor->edUstSchl->setFocus();
            TestSupport::typeInto(editor->edUstSchl, u"1"_s);
            for (int step = 0; step < 16 && focusedName() != u"btOK"_s; ++step) {
                path << focusedName();
                if (focusedName() == u"edNetto"_s)
                    TestSupport::typeInto(editor->edNetto, c.netto);
                else if (focusedName() == u"edGegenkonto"_s)
                    TestSupport::typeInto(editor->edGegenkonto, u"49300"_s);
                press(c.moveKey);
            }
            ASSERT_EQ(focusedName(), u"btOK"_s) << path.join(u',').toStdString();
            press(Qt::Key_Return);
            if (editor->ModalResult() != mrOk) {
                ADD_FAILURE() << "Return on OK did not store the line; focus "
                              << focusedName().toStdString() << ", hint "
                              << editor->Hinweis().toStdString() << ", beeps "
                              << TestSupport::Responder().beeps << ", messages "
                              << TestSupport::Responder().Texts().join(u'|').toStdString()
                              << ", path " << path.join(u',').toStdString();
                editor->Done(mrCancel);
            }
        });
        ASSERT_TRUE(seen);
        const TRechZeile &after = dlg.Zeilen().Zeile(0);
        EXPECT_NEAR(after.Netto, c.netto.toDouble(), 0.001);
        EXPECT_EQ(after.Gegenkonto, u"4930.0"_s);
        EXPECT_TRUE(dlg.findChildren<TfEditRechzeileNeu *>().isEmpty());
    }
}

// A line the OK refuses without a message of its own says at the field which one and why:
// Return on OK never moves the focus to a field without a word.
TEST_P(EditRechnungTest, TheLinesOKNamesTheFieldItRefusesAndWhy)
{
    firma->Filiallogik = false;
    TfEditRechnung dlg(db);
    openActive(dlg);
    if (HasFatalFailure())
        return;
    const TRechZeile before = dlg.Zeilen().Zeile(0);
    bool seen = false;
    QString hint;
    QString focus;
    editRow(dlg, 0, [&] {
        auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
        ASSERT_NE(editor, nullptr);
        seen = true;
        editor->edGegenkonto->setFocus();
        TestSupport::typeInto(editor->edGegenkonto, u"99980"_s); // no such account
        for (int step = 0; step < 16 && focusedName() != u"btOK"_s; ++step)
            press(Qt::Key_Return);
        ASSERT_EQ(focusedName(), u"btOK"_s);
        press(Qt::Key_Return);
        hint = editor->Hinweis();
        focus = focusedName();
        if (editor->ModalResult() == mrNone)
            editor->Done(mrCancel);
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(focus, u"edGegenkonto"_s);
    EXPECT_TRUE(hint.startsWith(u"Gegenkonto: \u201e"_s)) << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(u"\u201c ist nicht angelegt."_s)) << hint.toStdString();
    EXPECT_EQ(dlg.Zeilen().Zeile(0), before);

    // the cost objects: a number that is not there, checked where the program asks for it
    TProgramSettings settings = ProgramSettings();
    settings.PruefKSTEingabe = true;
    SetProgramSettings(settings);
    TZeilenEingabe e;
    e.Firma = firma;
    e.UStListeAktiv = false;
    e.Gegenkonto = u"4930.0"_s;
    e.BuchDat = SuiteEngine::Today();
    e.VZ = 1;
    e.BS = 4;
    e.KSTAktiv = true;
    e.KST = u"99999"_s;
    const TZeilenPruefung r = PruefeZeile(e);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Feld, TZeilenFeld::KST);
    EXPECT_EQ(r.Hinweis, u"Kostenstelle: \u201e99999\u201c ist nicht angelegt."_s);
}

// A tax key the company's tax table lacks would book the line without tax: the line's OK
// refuses it and names it, whether the contra account prescribes it (the key field then
// locked: the account is the field to change) or it was typed; the booking assistant
// refuses a template with such a key the same way.
TEST_P(EditRechnungTest, ALineWhoseTaxKeyTheTableLacksIsRefusedNamingIt)
{
    firma->Filiallogik = false;
    TKontenListItem *wareneingang = FindKonto(firma, 3400, 7);
    ASSERT_NE(wareneingang, nullptr);
    const int keptKey = wareneingang->UStSchl;
    const auto restore = qScopeGuard([&] { wareneingang->UStSchl = keptKey; });
    wareneingang->UStSchl = 9; // the demo's fault: no key 9 in the company's table
    TfEditRechnung dlg(db);
    openActive(dlg);
    if (HasFatalFailure())
        return;
    const TRechZeile before = dlg.Zeilen().Zeile(0);
    const struct
    {
        const char *what;
        QString konto;
        QString key; // typed into the key field, empty: none typed
        QString focus;
    } cases[] = {
        {"prescribed by the contra account", u"34000"_s, QString(), u"edGegenkonto"_s},
        {"typed", u"49300"_s, u"9"_s, u"edUstSchl"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        QString hint;
        QString focus;
        bool keyLocked = false;
        editRow(dlg, 0, [&] {
            auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
            const auto close = qScopeGuard([&] { closeLineEditors(dlg); });
            ASSERT_NE(editor, nullptr);
            seen = true;
            // the account is changed to (the one the line holds proposes nothing again)
            const QStringList konten =
                c.key.isEmpty() ? QStringList{u"49300"_s, c.konto} : QStringList{c.konto};
            for (const QString &konto : konten) {
                editor->edGegenkonto->setFocus();
                TestSupport::typeInto(editor->edGegenkonto, konto);
                press(Qt::Key_Return);
            }
            if (!c.key.isEmpty()) {
                editor->edUstSchl->setFocus();
                TestSupport::typeInto(editor->edUstSchl, c.key);
            }
            keyLocked = !editor->edUstSchl->isEnabled();
            editor->btOK->setFocus();
            press(Qt::Key_Return);
            hint = editor->Hinweis();
            focus = focusedName();
        });
        ASSERT_TRUE(seen);
        EXPECT_EQ(keyLocked, c.key.isEmpty());
        EXPECT_TRUE(hint.startsWith(u"Steuerschlüssel: Den Steuerschlüssel 9 "_s))
            << hint.toStdString();
        EXPECT_EQ(focus, c.focus);
        EXPECT_EQ(dlg.Zeilen().Zeile(0), before) << "the line is not taken";
    }

    // the assistant's template
    TGespBuchungList &templates = GespBuchungList();
    ASSERT_GT(templates.Count(), 0);
    auto *assistant = dlg.findChild<QToolButton *>(u"sbAssistent"_s);
    ASSERT_NE(assistant, nullptr);
    assistant->setChecked(true);
    int changed = -1;
    int kept = 0;
    const auto restoreTemplate = qScopeGuard([&] {
        if (changed >= 0)
            templates.Items(changed)->UStSchl = kept;
    });
    bool seen = false;
    QString hint;
    // a new line, entered with the assistant
    QTimer::singleShot(0, [&] {
        auto *editor = dlg.findChild<TfEditRechzeileEasy *>();
        const auto close = qScopeGuard([&] { closeLineEditors(dlg); });
        ASSERT_NE(editor, nullptr);
        seen = true;
        ASSERT_GT(editor->cbBuchungsart->count(), 0);
        changed = editor->cbBuchungsart->itemData(0).toInt();
        kept = templates.Items(changed)->UStSchl;
        templates.Items(changed)->UStSchl = 9;
        editor->cbBuchungsart->setCurrentIndex(0);
        editor->cbBuchungsartChange();
        editor->btOKClick();
        hint = editor->Hinweis();
    });
    dlg.dblRechAufteilungKey_Insert();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(hint.startsWith(u"Steuerschlüssel: Den Steuerschlüssel 9 der Buchungsart "_s))
        << hint.toStdString();
    EXPECT_EQ(dlg.Zeilen().Zeile(0), before);
    // closed as the program closes it: the fields it left the focus in are told while it lives
    dlg.hide();
}

// Escape on a line that was changed asks before the changes go (No keeps the editor open
// with what was typed); on an unchanged line it closes at once. Also by the cancel button.
TEST_P(EditRechnungTest, EscapeOnAChangedLineAsksBeforeDroppingIt)
{
    const QString kZeileVerwerfen = u"Die Zeile wurde verändert und ist nicht übernommen. "
                                    u"Wollen Sie die Änderungen verwerfen?"_s;
    TfEditRechnung dlg(db);
    openActive(dlg);
    if (HasFatalFailure())
        return;
    const TRechZeile before = dlg.Zeilen().Zeile(0);
    auto &responder = TestSupport::Responder();
    struct Case
    {
        const char *what;
        bool change;
        int cancelKey; // 0: the cancel button
    };
    const Case cases[] = {{"unchanged, Escape", false, Qt::Key_Escape},
                          {"changed, Escape", true, Qt::Key_Escape},
                          {"changed, cancel button", true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        responder.Reset();
        bool seen = false;
        editRow(dlg, 0, [&] {
            auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
            ASSERT_NE(editor, nullptr);
            seen = true;
            const auto cancel = [&] {
                if (c.cancelKey)
                    press(c.cancelKey);
                else
                    editor->btCancel->click();
            };
            if (c.change) {
                editor->edNetto->setFocus();
                TestSupport::typeInto(editor->edNetto, u"12"_s);
                responder.answers = {mrNo};
                cancel();
                EXPECT_EQ(responder.Texts(), QStringList{kZeileVerwerfen});
                EXPECT_EQ(editor->ModalResult(), mrNone) << "No keeps the line open";
                EXPECT_EQ(editor->edNetto->text(), u"12"_s);
                responder.answers = {mrYes};
            }
            cancel();
            if (editor->ModalResult() != mrCancel) {
                ADD_FAILURE() << "the editor did not close";
                editor->Done(mrCancel);
            }
        });
        ASSERT_TRUE(seen);
        EXPECT_EQ(responder.Texts().size(), c.change ? 2 : 0);
        EXPECT_EQ(dlg.Zeilen().Zeile(0), before);
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST_P(EditRechnungTest, AddsAndDeletesLinesAndCancelLeavesTheDatabaseUntouched)
{
    const QList<TRechnungRow> stored = allRows();
    const int head = headWith(4, 1);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    const double fw = dlg.Kopf().Row.FW_Betrag;

    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        // a saved line is crossed out and leaves the sums; a second delete restores it
        d.dblRechAufteilung()->SelectRow(0);
        TestSupport::click(&d, u"btDelete"_s);
        EXPECT_TRUE(d.Zeilen().Zeile(0).Geloescht);
        EXPECT_NEAR(d.Zeilen().SummeBrutto(), -fw - d.Zeilen().Zeile(0).Brutto, 0.001);
        EXPECT_EQ(d.hcSum()->SectionText(rzBrutto), BetragText(d.Zeilen().SummeBrutto()));

        // the missing amount is proposed; accepting it balances the invoice again
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto *editor = d.findChild<TfEditRechzeileNeu *>();
            ASSERT_NE(editor, nullptr);
            opened = true;
            EXPECT_EQ(editor->pnlBrutto->text(), BetragText(d.Zeilen().Zeile(0).Brutto) + u' ');
            editor->edGegenkonto->setFocus();
            TestSupport::typeInto(editor->edGegenkonto, u"49300"_s);
            QTest::keyClick(editor->edGegenkonto, Qt::Key_F3);
        });
        TestSupport::click(&d, u"btInsert"_s);
        EXPECT_TRUE(opened);
        const int count = d.Zeilen().Count();
        ASSERT_GE(count, 2);
        EXPECT_EQ(d.Zeilen().Zeile(count - 1).LfdNr, -1);
        EXPECT_EQ(d.Zeilen().Zeile(count - 1).Gegenkonto, u"4930.0"_s);
        EXPECT_NEAR(d.Zeilen().SummeBrutto(), -fw, 0.001);

        // a new line goes at once
        d.dblRechAufteilung()->SelectRow(count - 1);
        TestSupport::click(&d, u"btDelete"_s);
        EXPECT_EQ(d.Zeilen().Count(), count - 1);

        // the head changes in memory only
        TestSupport::typeInto(&d, u"edFremdbeleg"_s, u"RE-GEÄNDERT"_s);
        EXPECT_TRUE(d.Kopf().Modified());
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_FALSE(dlg.ChangesMade);
    const QList<TRechnungRow> after = allRows();
    ASSERT_EQ(after.size(), stored.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_TRUE(SameRechnungRow(after[i], stored[i])) << "LfdNr " << stored[i].LfdNr;
    // company 1 keeps branches but has none: the opening says so; the changed invoice is
    // only thrown away after the question (answered Yes)
    EXPECT_EQ(TestSupport::Responder().Texts(),
              (QStringList{u"Es sind keine Filialen für Firma 1 angelegt. Bitte legen Sie zuerst "
                           u"eine Filiale in der FiBu an, bevor Sie weiter versuchen zu buchen!"_s,
                           kVerwerfen}));
}

// Company 1 keeps branches and has none: the editor opens with its error, and the save
// says it again instead of only moving the focus into the empty branch box.
TEST_P(EditRechnungTest, TheSaveSaysWhenTheCompanyHasNoBranches)
{
    const QString missing = u"Es sind keine Filialen für Firma 1 angelegt. Bitte legen Sie "
                            u"zuerst eine Filiale in der FiBu an, bevor Sie weiter versuchen zu "
                            u"buchen!"_s;
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{missing});
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.Kopf().Row.BelegDat = DateToIntDate(Date());
    TestSupport::typeInto(&dlg, u"edBuchPer"_s, PeriodText(DateToIntDate(Date()) / 100));
    TestSupport::Responder().Reset();
    EXPECT_FALSE(dlg.btSaveCloseClick());
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{missing});
    EXPECT_EQ(focusedName(), u"cbFiliale"_s);
    EXPECT_EQ(allRows().size(), builder.Table(u"LMRechnungen"_s).Rows.size());
}

// A refused value says why: the status line under the head names the field and the
// reason; an impossible date stays as typed, and an amount beyond the posting records'
// eleven digits is refused instead of being stored as another number.
TEST_P(EditRechnungTest, RefusedValuesNameTheFieldAndTheReason)
{
    firma->Filiallogik = false;
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto *hint = child<QLabel>(&dlg, u"lbHinweis"_s);
    ASSERT_NE(hint, nullptr);
    const auto typeAndLeave = [&](const QString &name, const QString &text) {
        auto *edit = child<QLineEdit>(&dlg, name);
        edit->setFocus();
        TestSupport::typeInto(edit, text);
        Q_EMIT edit->editingFinished();
        return edit;
    };
    const struct
    {
        const char16_t *field, *typed, *hint;
    } cases[] = {
        {u"edBelegDat", u"31.02.2026",
         u"Belegdatum: \u201e31.02.2026\u201c ist kein gültiges Datum."},
        {u"edBuchPer", u"16.2026", u"Buchungsperiode: \u201e16.2026\u201c ist keine Periode."},
        {u"edKonto", u"700011", u"Debitor/Kreditor: Das Konto "},
        {u"edBruttoNum", u"99999999999999999",
         u"Brutto: Der Betrag ist zu groß, höchstens "
         u"99.999.999.999,99 sind möglich."},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf16(c.field);
        SCOPED_TRACE(name.toStdString());
        const int beeps = TestSupport::Responder().beeps;
        QLineEdit *edit = typeAndLeave(name, QString::fromUtf16(c.typed));
        EXPECT_TRUE(hint->text().startsWith(QString::fromUtf16(c.hint)))
            << hint->text().toStdString();
        if (name != u"edKonto"_s) { // the account shows the number it read
            EXPECT_EQ(edit->text(), QString::fromUtf16(c.typed)) << "the typed text stays";
        }
        EXPECT_EQ(focusedName(), name);
        EXPECT_GT(TestSupport::Responder().beeps, beeps);
        // typing again takes the hint away
        TestSupport::typeInto(edit, u"1"_s);
        EXPECT_TRUE(hint->text().isEmpty());
    }
    EXPECT_EQ(dlg.Kopf().Row.FW_Betrag, 0) << "the head keeps no amount it cannot store";

    // a save refused without a message names its field too
    TestSupport::typeInto(&dlg, u"edBuchPer"_s, u"11.2026"_s);
    dlg.Kopf().Row.BelegDat = DateToIntDate(Date());
    dlg.Kopf().Row.KontoNr = 0;
    EXPECT_FALSE(dlg.btSaveCloseClick());
    EXPECT_EQ(dlg.Hinweis(), u"Debitor/Kreditor: Bitte ein Konto eingeben."_s);
    EXPECT_EQ(focusedName(), u"edKonto"_s);
}

// Escape or "Abbrechen" on a typed invoice asks first: No keeps every value, Yes closes;
// an invoice nobody changed closes at once.
TEST_P(EditRechnungTest, ClosingAChangedInvoiceAsksBeforeDiscarding)
{
    firma->Filiallogik = false;
    {
        TfEditRechnung dlg(db);
        dlg.StartAppend(1, 0, 0, 0, QString(), -1);
        TestSupport::Responder().Reset();
        TestSupport::ModalRun run = TestSupport::runModal(
            dlg, [&](TfEditRechnung &d) { TestSupport::click(&d, u"btCancel"_s); });
        EXPECT_EQ(run.result, QDialog::Rejected);
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
    const int head = headWith(4, 1);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrNo, mrYes};
    bool keptAfterNo = false;
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        // a line marked for deletion is a change as well as a typed head field
        d.dblRechAufteilung()->SelectRow(0);
        TestSupport::click(&d, u"btDelete"_s);
        auto *fremd = child<QLineEdit>(&d, u"edFremdbeleg"_s);
        fremd->setFocus();
        TestSupport::typeInto(fremd, u"RE-NEU"_s);
        QTest::keyClick(fremd, Qt::Key_Escape);
        keptAfterNo =
            d.isVisible() && fremd->text() == u"RE-NEU"_s && d.Zeilen().Zeile(0).Geloescht;
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_TRUE(keptAfterNo);
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_EQ(TestSupport::Responder().Texts(), (QStringList{kVerwerfen, kVerwerfen}));
}

// "nächster Beleg" leaves an empty new invoice: Escape closes it without asking, as nothing
// was typed into it; the first invoice was typed and saved.
TEST_P(EditRechnungTest, EscapeOnTheNextEmptyInvoiceAsksNothing)
{
    firma->Filiallogik = false;
    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    const int zk = CompanyLists().Zahlkond->Items(0)->Schluessel;
    const int rowsBefore = allRows().size();
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    bool emptyAfterNext = false;
    QStringList asked;
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        using TestSupport::leave;
        using TestSupport::typeInto;
        typeInto(&d, u"edBelegNr"_s, u"880555"_s);
        leave(&d, u"edBelegNr"_s);
        typeInto(&d, u"edBelegDat"_s, u"14.05.2024"_s);
        leave(&d, u"edBelegDat"_s);
        typeInto(&d, u"edBuchPer"_s, u"5"_s);
        leave(&d, u"edBuchPer"_s);
        typeInto(&d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        leave(&d, u"edKonto"_s);
        typeInto(&d, u"edBruttoNum"_s, u"119"_s);
        leave(&d, u"edBruttoNum"_s);
        typeInto(&d, u"edZK"_s, QString::number(zk));
        leave(&d, u"edZK"_s);
        typeInto(&d, u"edFremdbeleg"_s, u"RE-ESC-1"_s);
        // the one line as proposed, on 4930
        QTimer::singleShot(0, &d, [&d] {
            auto *e = d.findChild<TfEditRechzeileNeu *>();
            ASSERT_NE(e, nullptr);
            e->edGegenkonto->setFocus();
            TestSupport::typeInto(e->edGegenkonto, u"49300"_s);
            QTest::keyClick(e->edGegenkonto, Qt::Key_F3);
        });
        TestSupport::click(&d, u"btInsert"_s);
        ASSERT_EQ(d.Zeilen().Count(), 1);
        child<QWidget>(&d, u"btOK"_s)->setFocus();
        TestSupport::Responder().Reset();
        press(Qt::Key_Space); // "nächster Beleg" from the keyboard
        emptyAfterNext = d.IsAppending && d.isVisible() && d.Zeilen().Count() == 0 &&
                         d.Kopf().Row.LfdNr == -1 &&
                         child<QLineEdit>(&d, u"edFremdbeleg"_s)->text().isEmpty();
        asked = TestSupport::Responder().Texts();
        // the user steps through the empty date without typing
        child<QWidget>(&d, u"edBelegDat"_s)->setFocus();
        press(Qt::Key_Tab);
        press(Qt::Key_Escape);
    });
    EXPECT_TRUE(emptyAfterNext) << asked.join(u'\n').toStdString();
    EXPECT_EQ(allRows().size(), rowsBefore + 2) << "the first invoice is saved";
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_EQ(run.result, mrCancel);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}

// The one-time address keeps a language and a bank country that the company's lists do not
// hold: shown as such, written back as they were.
TEST_P(EditRechnungTest, TheOneTimeAddressKeepsKeysItsListsLack)
{
    const int kreditor = normalKreditor()->Kontonummer;
    db.Execute(MapTableNames(
        u"INSERT INTO  KRAnschrift (LfdNr, Applikation, Firmennummer, Kasse, PersKto, "
        u"Belegnummer, Name_1, Sprachen_SZ, Bank1_Land) VALUES (9901, 'R', 1, 0, %1, 880901, "
        u"'Einmal GmbH', 77, '999')"_s.arg(kreditor)));
    TfDivAdresseingabe dlg;
    dlg.LoadData(db, u"R"_s, 1, 880901, kreditor, 0);
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbSprache"_s)->currentText(), u"77 (nicht angelegt)"_s);
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbBankLand"_s)->currentText(), u"999 (nicht angelegt)"_s);
    dlg.SaveData(db, u"R"_s, 1, 880901, kreditor, 0);
    TQuery q(&db);
    q.SQL().Add(u"SELECT Sprachen_SZ, Bank1_Land, Name_1 FROM  KRAnschrift WHERE LfdNr = 9901"_s);
    MapDataSetTableNames(q);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsInteger(), 77);
    EXPECT_EQ(q.Fields(1).AsString().trimmed(), u"999"_s);
    EXPECT_EQ(q.Fields(2).AsString().trimmed(), u"Einmal GmbH"_s);
    // the next address shows its own keys, without the stranger of the last one
    dlg.Leeren();
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbSprache"_s)->findText(u"77 (nicht angelegt)"_s), -1);
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbSprache"_s)->currentIndex(), -1);
}

// The head's text fields take no more than their columns hold: what is typed is what is saved,
// nothing cut off unseen by the save.
TEST_P(EditRechnungTest, TheHeadsTextFieldsTakeWhatTheirColumnsHold)
{
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(headWith(4, 1), 0, 0, false));
    const struct
    {
        QLineEdit *edit;
        const char16_t *column;
    } fields[] = {
        {child<QLineEdit>(&dlg, u"edFremdbeleg"_s), u"Fremdbelegnummer"},
        {child<QLineEdit>(&dlg, u"edAuftrag"_s), u"Auftragsnummer"},
        {child<QComboBox>(&dlg, u"cbText"_s)->lineEdit(), u"Buchungstext"},
    };
    for (const auto &[edit, column] : fields) {
        const QString name = QString::fromUtf16(column);
        SCOPED_TRACE(name.toStdString());
        const int width = RechnungTextBreite(name);
        ASSERT_GT(width, 0);
        EXPECT_EQ(edit->maxLength(), width);
        edit->clear();
        TestSupport::typeInto(edit, QString(width + 5, u'7'));
        EXPECT_EQ(edit->text(), QString(width, u'7'));
    }
}

// The editor destroyed while shown, with a typed payment term focused: the field left by the
// window's going calls none of the editor's handlers (its state is gone by then).
TEST_P(EditRechnungTest, DestroyedWhileShownLeavesTheFocusedFieldQuietly)
{
    auto dlg = std::make_unique<TfEditRechnung>(db);
    ASSERT_TRUE(dlg->StartEdit(headWith(4, 1), 0, 0, false));
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    auto *zk = child<QLineEdit>(dlg.get(), u"edZK"_s);
    zk->setFocus();
    zk->clear();
    TestSupport::typeInto(zk, u"99"_s);
    ASSERT_EQ(QApplication::focusWidget(), zk);
    int left = 0;
    QObject::connect(zk, &QLineEdit::editingFinished, [&left] { ++left; });
    TestSupport::Responder().Reset();
    // under the address sanitizer a handler run on the half-destroyed editor is a use after free
    dlg.reset();
    EXPECT_EQ(left, 1) << "the field was left as the window went";
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// Tab walks the editor's fields in the order they stand, the buttons last; the pickers say
// that F7 opens them.
TEST_P(EditRechnungTest, TabFollowsTheLayoutAndThePickersNameTheirKey)
{
    firma->Filiallogik = false;
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(headWith(4, 1), 0, 0, false));
    QStringList order;
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        child<QWidget>(&d, u"edAuftrag"_s)->setFocus();
        for (int i = 0; i < 4; ++i) {
            order << focusedName();
            press(Qt::Key_Tab);
        }
        EXPECT_EQ(child<QWidget>(&d, u"sbSelectKonto"_s)->toolTip(),
                  u"Debitor/Kreditor auswählen (F7)"_s);
    });
    EXPECT_EQ(order.join(u' ').toStdString(), "edAuftrag btOK btSaveClose btCancel");
    EXPECT_EQ(run.result, QDialog::Rejected);
    // the line editors' pickers
    const QRect none(0, 0, 10, 10);
    TfEditRechzeileNeu line(&dlg, firma, none, none, none);
    const std::pair<const char16_t *, const char16_t *> pickers[] = {
        {u"sbSelectUSt", u"Steuerschlüssel auswählen (F7)"},
        {u"sbSelectGKto", u"Gegenkonto auswählen (F7)"},
        {u"sbSelectKTR", u"Kostenträger auswählen (F7)"},
        {u"sbSelectKST", u"Kostenstelle auswählen (F7)"},
        {u"sbSelectText", u"Buchungstext auswählen (F7)"}};
    for (const auto &[name, tip] : pickers)
        EXPECT_EQ(child<QWidget>(&line, QString::fromUtf16(name))->toolTip(),
                  QString::fromUtf16(tip));
    TfEditRechzeileEasy easy(&dlg, 4, none, none, none);
    EXPECT_EQ(child<QWidget>(&easy, u"sbSelectText"_s)->toolTip(),
              u"Buchungstext auswählen (F7)"_s);
    // the whole head in the order it stands, as the focus chain runs
    QStringList chain;
    QWidget *w = child<QWidget>(&dlg, u"cbBuchungsart"_s);
    for (int guard = 0; guard < 200 && chain.size() < 30; ++guard) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&dlg) &&
            !w->objectName().isEmpty() && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
        if (w == child<QWidget>(&dlg, u"cbBuchungsart"_s))
            break;
    }
    EXPECT_EQ(chain.join(u' ').toStdString(),
              "cbBuchungsart cbOhneWarenwert edBelegNr edBelegDat edBuchPer edKonto edBruttoNum "
              "cbWaehrung dblRechAufteilung edZK cbZK edSkontofaehig cbText cbZuordnungstext "
              "edFremdbeleg edAuftrag btOK btSaveClose btCancel");
}

TEST_P(EditRechnungTest, AReversalOpensReadOnlyEvenWithTheEditRight)
{
    int reversal = -1;
    for (const QVariantMap &r : builder.Table(u"LMRechnungen"_s).Rows) {
        if (r.value(u"Firmennummer"_s).toInt() == 1 && r.value(u"KopfsatzLfdNr"_s).toInt() == 0 &&
            NormalizeBuchungsschluessel(r.value(u"Buchungsschluessel"_s).toInt()) < 0) {
            reversal = r.value(u"LfdNr"_s).toInt();
            break;
        }
    }
    ASSERT_GT(reversal, 0);
    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(reversal, 0, 0, false));
    dlg.show();
    EXPECT_TRUE(dlg.IsReadOnly);
    EXPECT_TRUE(child<QWidget>(&dlg, u"pnlStorno"_s)->isVisible());
    for (const char16_t *name : {u"btInsert", u"btEdit", u"btDelete", u"btOK", u"btSaveClose",
                                 u"edBelegNr", u"edKonto", u"edBruttoNum", u"sbSelectKonto"})
        EXPECT_FALSE(child<QWidget>(&dlg, QString::fromUtf16(name))->isEnabled())
            << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(child<QWidget>(&dlg, u"btCancel"_s)->isEnabled());
    EXPECT_TRUE(dlg.dblRechAufteilung()->isEnabled());
    EXPECT_GT(dlg.Zeilen().Count(), 0);
    // Enter and Delete on a line do nothing
    dlg.dblRechAufteilung()->SelectRow(0);
    const TRechZeile line = dlg.Zeilen().Zeile(0);
    dlg.dblRechAufteilungKey_Enter();
    dlg.dblRechAufteilungKey_Delete();
    EXPECT_EQ(dlg.Zeilen().Zeile(0), line);
    EXPECT_TRUE(dlg.findChildren<TfEditRechzeileNeu *>().isEmpty());
}

TEST_P(EditRechnungTest, ANewInvoiceIsCapturedWithTheKeyboardAlone)
{
    firma->Filiallogik = false;
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    EXPECT_EQ(dlg.Kopf().Row.LfdNr, -1);
    EXPECT_EQ(dlg.Kopf().Row.Buchungsschluessel, 4);
    EXPECT_EQ(dlg.Kopf().Row.UstSchluessel, 999);
    EXPECT_EQ(dlg.Kopf().Row.Buchungsperiode, 200011);

    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    QStringList fieldsOfFirstLine;
    QStringList headFields;
    Script script;
    // the window is active before the steps start: waiting for it inside a step would run
    // the next steps from the wait
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    script.Add([&] {
        // the head from its first field on, each value confirmed with Return
        const auto field = [&](const QString &text) {
            headFields << focusedName();
            typeText(text);
            press(Qt::Key_Return);
        };
        child<QWidget>(&dlg, u"edBelegNr"_s)->setFocus();
        field(u"880123"_s);
        field(u"14.05.2024"_s);
        field(u"5"_s); // the company keeps no value dates: the field is hidden
        field(KontoToStr(kreditor->Kontonummer, true));
        field(u"300"_s);
        EXPECT_EQ(headFields, (QStringList{u"edBelegNr"_s, u"edBelegDat"_s, u"edBuchPer"_s,
                                           u"edKonto"_s, u"edBruttoNum"_s}));
        EXPECT_EQ(focusedName(), u"cbWaehrung"_s);
        EXPECT_NEAR(dlg.Kopf().Row.FW_Betrag, -300, 0.001);
        // into the lines: the invoice does not balance, so the first line opens at once and
        // the next steps run inside it; here it has ended with all three lines
        press(Qt::Key_Return);
    });
    // line 1: net 100 at the proposed 19 % on 4930
    script.Add([&] {
        fieldsOfFirstLine << focusedName();
        press(Qt::Key_Return);
        fieldsOfFirstLine << focusedName();
        typeText(u"100"_s);
        press(Qt::Key_Return);
        fieldsOfFirstLine << focusedName();
        press(Qt::Key_Return);
        fieldsOfFirstLine << focusedName();
        typeText(u"49300"_s);
        press(Qt::Key_F3);
    });
    // line 2: gross 59,50 typed into the net field as "59,5B"
    script.Add([&] {
        press(Qt::Key_Return);
        typeText(u"59,5B"_s);
        press(Qt::Key_F3);
    });
    // line 3: the rest as proposed
    script.Add([&] { press(Qt::Key_F3); });
    // back in the invoice: Escape closes it
    script.Add([&] { press(Qt::Key_Escape); });
    script.Start();
    const int result = dlg.exec();

    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(result, mrCancel); // Escape cancels the invoice
    EXPECT_EQ(fieldsOfFirstLine,
              (QStringList{u"edUstSchl"_s, u"edNetto"_s, u"edSteuer"_s, u"edGegenkonto"_s}));
    ASSERT_EQ(dlg.Zeilen().Count(), 3);
    const double expected[][3] = {{119, 100, 19}, {59.5, 50, 9.5}, {121.5, 102.1, 19.4}};
    for (int i = 0; i < 3; ++i) {
        const TRechZeile &z = dlg.Zeilen().Zeile(i);
        EXPECT_NEAR(z.Brutto, expected[i][0], 0.001) << i;
        EXPECT_NEAR(z.Netto, expected[i][1], 0.001) << i;
        EXPECT_NEAR(z.Steuer, expected[i][2], 0.001) << i;
        EXPECT_EQ(z.Gegenkonto, u"4930.0"_s) << i;
        EXPECT_EQ(z.LfdNr, -1);
    }
    EXPECT_NEAR(dlg.Zeilen().SummeBrutto(), 300, 0.001);
}

// The whole capture from the editor's entry point: a new invoice, its head typed key by key
// ("+" proposes the voucher number), three split lines entered in place, saved with the
// button, and every row read back from the table.
TEST_P(EditRechnungTest, ANewInvoiceIsTypedSavedAndReadBack)
{
    // a company without branches: company 1 keeps them but has none to choose
    firma->Filiallogik = false;
    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    ASSERT_NE(CompanyLists().Zahlkond, nullptr);
    const int zk = CompanyLists().Zahlkond->Items(0)->Schluessel;
    const int next = GetNextLfdNr(db);
    const int rowsBefore = allRows().size();

    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    int lines = 0;
    const auto line = [&](const std::function<void(TfEditRechzeileNeu *)> &keys) {
        QTimer::singleShot(0, &dlg, [&dlg, &lines, keys] {
            auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
            ASSERT_NE(editor, nullptr);
            ++lines;
            keys(editor);
        });
    };
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        using TestSupport::leave;
        using TestSupport::typeInto;
        auto *belegNr = child<QLineEdit>(&d, u"edBelegNr"_s);
        QTest::keyClick(belegNr, Qt::Key_Plus);
        EXPECT_EQ(belegNr->text(), u"1"_s); // nothing stored yet for the cash desk
        typeInto(&d, u"edBelegNr"_s, u"880123"_s);
        leave(&d, u"edBelegNr"_s);
        typeInto(&d, u"edBelegDat"_s, u"14.05.2024"_s);
        leave(&d, u"edBelegDat"_s);
        typeInto(&d, u"edBuchPer"_s, u"5"_s);
        leave(&d, u"edBuchPer"_s);
        EXPECT_EQ(child<QLineEdit>(&d, u"edBuchPer"_s)->text(), u"05.2024"_s);
        typeInto(&d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        leave(&d, u"edKonto"_s);
        EXPECT_EQ(child<QLabel>(&d, u"lbKonto"_s)->text(), kreditor->Bezeichnung);
        typeInto(&d, u"edBruttoNum"_s, u"300"_s);
        leave(&d, u"edBruttoNum"_s);
        EXPECT_NEAR(d.Kopf().Row.FW_Betrag, -300, 0.001);
        typeInto(&d, u"edZK"_s, QString::number(zk));
        leave(&d, u"edZK"_s);

        // line 1: net 100 at the proposed 19 % on 4930; line 2: gross 59,50 typed into the
        // net field as "59,5B"; line 3: the rest as proposed
        line([&](TfEditRechzeileNeu *e) {
            e->edNetto->setFocus();
            typeInto(e->edNetto, u"100"_s);
            QTest::keyClick(e->edNetto, Qt::Key_Return);  // to the tax
            QTest::keyClick(e->edSteuer, Qt::Key_Return); // to the contra account
            typeInto(e->edGegenkonto, u"49300"_s);
            QTest::keyClick(e->edGegenkonto, Qt::Key_F3);
            line([&](TfEditRechzeileNeu *e2) {
                e2->edNetto->setFocus();
                typeInto(e2->edNetto, u"59,5B"_s);
                QTest::keyClick(e2->edNetto, Qt::Key_F3);
                line([&](TfEditRechzeileNeu *e3) { QTest::keyClick(e3->edNetto, Qt::Key_F3); });
            });
        });
        TestSupport::click(&d, u"btInsert"_s);
        EXPECT_EQ(d.Zeilen().Count(), 3);
        TestSupport::click(&d, u"btSaveClose"_s);
    });
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(run.result, QDialog::Accepted)
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_TRUE(dlg.ChangesMade);
    EXPECT_EQ(dlg.LastSavedID, next);

    const QList<TRechnungRow> rows = allRows();
    ASSERT_EQ(rows.size(), rowsBefore + 4);
    const TRechnungRow &kopf = rows[rows.size() - 4];
    EXPECT_EQ(kopf.LfdNr, next);
    EXPECT_EQ(kopf.KopfsatzLfdNr, 0);
    EXPECT_EQ(kopf.Belegnummer, 880123);
    EXPECT_EQ(kopf.BelegDat, 20240514);
    EXPECT_EQ(kopf.Buchungsperiode, 202405);
    EXPECT_EQ(kopf.KontoNr, kreditor->Kontonummer);
    EXPECT_EQ(kopf.Buchungsschluessel, 4);
    EXPECT_NEAR(kopf.FW_Betrag, -300, 0.001);
    EXPECT_NEAR(kopf.Bruttobetrag, -300, 0.001);
    EXPECT_NEAR(kopf.Steuerbetrag, 47.9, 0.001); // 19,00 + 9,50 + 19,40
    EXPECT_EQ(kopf.UstSchluessel, 1);
    EXPECT_EQ(kopf.Gegenkonto, 4930);
    EXPECT_EQ(kopf.Kurs, 10000000);
    EXPECT_EQ(kopf.Status.trimmed(), u"0"_s);
    EXPECT_EQ(kopf.Aenderungsdatum, 20240515);
    const double expected[][3] = {{119, 100, 19}, {59.5, 50, 9.5}, {121.5, 102.1, 19.4}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TRechnungRow &z = rows[rows.size() - 3 + i];
        // as the editor's list held the line
        const TRechZeile &shown = dlg.Zeilen().Zeile(i);
        EXPECT_NEAR(z.FW_Betrag, shown.Brutto, 0.001);
        EXPECT_NEAR(z.Steuerbetrag, -shown.Steuer, 0.001);
        EXPECT_EQ(KontoToStr(z.Gegenkonto, true), shown.Gegenkonto);
        EXPECT_EQ(z.LfdNr, next + 1 + i);
        EXPECT_EQ(z.KopfsatzLfdNr, next);
        EXPECT_EQ(z.Belegnummer, 880123);
        EXPECT_EQ(z.KontoNr, kreditor->Kontonummer);
        EXPECT_EQ(z.Gegenkonto, 4930);
        EXPECT_NEAR(z.FW_Betrag, expected[i][0], 0.001);
        EXPECT_NEAR(z.Steuerbetrag, -expected[i][2], 0.001);
        EXPECT_EQ(z.UstSchluessel, 1);
        EXPECT_EQ(z.Buchungsperiode, 202405);
    }
    // the next new invoice proposes the following number and the same period
    EXPECT_EQ(NaechsteBelegNr(0, 4, true), 880124);
    EXPECT_EQ(GetHKLocalInteger(LumerantSection(), u"__VorerfassungBuchper"_s, 0), 202405);
}

// The save refused in its order leaves the dialog open with the focus on the control; a
// database error keeps every value and writes nothing.
TEST_P(EditRechnungTest, ARefusedOrFailedSaveKeepsTheDialogAndItsInput)
{
    firma->Filiallogik = false;
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        TestSupport::Responder().Reset();
        // no voucher date yet
        TestSupport::click(&d, u"btSaveClose"_s);
        EXPECT_EQ(focusedName(), u"edBelegDat"_s);
        EXPECT_EQ(TestSupport::Responder().beeps, 1);
        EXPECT_TRUE(d.isVisible());

        TestSupport::typeInto(&d, u"edBelegDat"_s, u"14.05.2024"_s);
        TestSupport::leave(&d, u"edBelegDat"_s);
        const TKontenListItem *kreditor = normalKreditor();
        ASSERT_NE(kreditor, nullptr);
        TestSupport::typeInto(&d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        TestSupport::leave(&d, u"edKonto"_s);
        // no gross
        TestSupport::click(&d, u"btSaveClose"_s);
        EXPECT_EQ(focusedName(), u"edBruttoNum"_s);

        // a database that fails: the message, the dialog stays, nothing is written
        TestSupport::typeInto(&d, u"edBruttoNum"_s, u"119"_s);
        TestSupport::leave(&d, u"edBruttoNum"_s);
        d.Kopf().Row.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
        TRechZeile z;
        z.Brutto = 119;
        z.Netto = 100;
        z.Steuer = 19;
        z.UStSchl = u"1"_s;
        z.Gegenkonto = u"4930.0"_s;
        d.Zeilen().Anfuegen(z);
        db.Execute(u"DROP TABLE "_s + SharedTableNames().Rechnungen);
        TestSupport::Responder().Reset();
        TestSupport::click(&d, u"btSaveClose"_s);
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
        EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
            u"Beim Speichern des Datensatzes ist ein Fehler aufgetreten!\r\n\r\n"_s));
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.ChangesMade);
        EXPECT_EQ(d.Kopf().Row.LfdNr, -1);
        EXPECT_EQ(d.Zeilen().Count(), 1);
        EXPECT_EQ(child<QLineEdit>(&d, u"edBelegDat"_s)->text(), u"14.05.2024"_s);
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
}

// The editor on MariaDB through the forwarder, whose save waits at most two seconds for an
// answer.
class EditRechnungWarteTest : public EditRechnungTest
{
protected:
    void SetUp() override
    {
        EditRechnungTest::SetUp();
        if (HasFatalFailure())
            return;
        proxy = std::make_unique<TestSupport::CuttingProxy>(engine.Server());
        db.Params() << u"READ_TIMEOUT=60"_s << u"SHORT_READ_TIMEOUT=2"_s;
        SuiteDb::OpenMariaDb(db, proxy->Through(), engine.DatabaseName());
    }

    std::unique_ptr<TestSupport::CuttingProxy> proxy;
};

// While the save's COMMIT is held on a silent line, the editor shows over its foot that the
// invoice waits for the database: shown and painted before the COMMIT went out, hidden once the
// save has given up, before its message. Its checks (here the open items' look-up of the
// duplicate check) show the same wait while their statements run.
TEST_P(EditRechnungWarteTest, TheEditorShowsThatItsSaveWaitsForTheDatabase)
{
    firma->Filiallogik = false;
    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    TestSupport::PaintLog seen(TDatabaseWaitDisplay::StripName());
    qsizetype messagesBefore = 0;
    // how far the save has got: the COMMIT held, the strip the editor's, messages shown
    seen.At = [&] {
        const bool inEditor = dlg.findChild<QLabel *>(TDatabaseWaitDisplay::StripName());
        return QString(proxy->HasCut() ? u"gehalten"_s : u"frei"_s) +
               (inEditor ? u", im Editor, "_s : u", "_s) +
               QString::number(TestSupport::Responder().messages.size() - messagesBefore) +
               u" Meldungen"_s;
    };
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d)); // as the user sees it when saving
        TestSupport::typeInto(&d, u"edBelegDat"_s, u"14.05.2024"_s);
        TestSupport::leave(&d, u"edBelegDat"_s);
        TestSupport::typeInto(&d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        TestSupport::leave(&d, u"edKonto"_s);
        TestSupport::typeInto(&d, u"edBruttoNum"_s, u"119"_s);
        TestSupport::leave(&d, u"edBruttoNum"_s);
        d.Kopf().Row.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
        TRechZeile z;
        z.Brutto = 119;
        z.Netto = 100;
        z.Steuer = 19;
        z.UStSchl = u"1"_s;
        z.Gegenkonto = u"4930.0"_s;
        d.Zeilen().Anfuegen(z);
        db.ShortWaits().Execute(u"SELECT 1"_s);
        messagesBefore = TestSupport::Responder().messages.size();
        proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "COMMIT");
        TestSupport::click(&d, u"btSaveClose"_s);
        proxy->Release(); // the held COMMIT arrives now
        proxy->Disarm();
        EXPECT_TRUE(d.isVisible());
        const QList<TRecordingResponder::Shown> &shown = TestSupport::Responder().messages;
        ASSERT_EQ(shown.size(), messagesBefore + 1);
        EXPECT_TRUE(shown.last().text.startsWith(
            u"Beim Speichern des Datensatzes ist ein Fehler aufgetreten!"_s));
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
    const QString gemalt =
        u"gemalt: Die Rechnung wird gespeichert – warte auf die Datenbank … @ "_s;
    EXPECT_EQ(seen.log, QStringList({u"gezeigt @ frei, im Editor, 0 Meldungen"_s,
                                     gemalt + u"frei, im Editor, 0 Meldungen"_s,
                                     u"versteckt @ frei, im Editor, 0 Meldungen"_s,
                                     u"gezeigt @ frei, im Editor, 0 Meldungen"_s,
                                     gemalt + u"frei, im Editor, 0 Meldungen"_s,
                                     u"versteckt @ gehalten, im Editor, 0 Meldungen"_s}));
    EXPECT_EQ(dlg.findChild<QLabel *>(TDatabaseWaitDisplay::StripName()), nullptr);
}

// The save's checks are part of the save: a check held on a silent line (here the external
// voucher number's) gives up after the save's short wait, not after the long wait of the
// evaluations, and runs again on a new connection, as a read does; the editor shows that the
// invoice waits for the database from the check's first statement on. The save then goes
// through.
TEST_P(EditRechnungWarteTest, TheSavesChecksWaitOnItsShortWaitsUnderItsStrip)
{
    TProgramSettings settings = ProgramSettings();
    settings.PruefFremdbelegnummer = true;
    SetProgramSettings(settings);
    firma->Filiallogik = false;
    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    const int before = int(allRows().size());
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    TestSupport::PaintLog seen(TDatabaseWaitDisplay::StripName());
    // how far the save has got: the check held, the strip the editor's
    seen.At = [&] {
        const bool inEditor = dlg.findChild<QLabel *>(TDatabaseWaitDisplay::StripName());
        return QString(proxy->HasCut() ? u"gehalten"_s : u"frei"_s) +
               (inEditor ? u", im Editor"_s : QString());
    };
    qsizetype messagesBefore = 0;
    qint64 waited = -1;
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        TestSupport::typeInto(&d, u"edBelegDat"_s, u"14.05.2024"_s);
        TestSupport::leave(&d, u"edBelegDat"_s);
        TestSupport::typeInto(&d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        TestSupport::leave(&d, u"edKonto"_s);
        TestSupport::typeInto(&d, u"edBruttoNum"_s, u"119"_s);
        TestSupport::leave(&d, u"edBruttoNum"_s);
        TestSupport::typeInto(&d, u"edFremdbeleg"_s, u"RE-4711"_s);
        TestSupport::leave(&d, u"edFremdbeleg"_s);
        d.Kopf().Row.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
        TRechZeile z;
        z.Brutto = 119;
        z.Netto = 100;
        z.Steuer = 19;
        z.UStSchl = u"1"_s;
        z.Gegenkonto = u"4930.0"_s;
        d.Zeilen().Anfuegen(z);
        messagesBefore = TestSupport::Responder().messages.size();
        proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "Text_Fremdbeleg_Nr");
        QElapsedTimer clock;
        clock.start();
        TestSupport::click(&d, u"btSaveClose"_s);
        waited = clock.elapsed();
        proxy->Release(); // the held statement arrives now
        proxy->Disarm();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    EXPECT_EQ(TestSupport::Responder().messages.size(), messagesBefore);
    EXPECT_EQ(int(allRows().size()), before + 2);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 30000); // the evaluations' reads wait a minute
    const QString gemalt =
        u"gemalt: Die Rechnung wird gespeichert – warte auf die Datenbank … @ "_s;
    EXPECT_EQ(seen.log,
              QStringList({// the duplicate check
                           u"gezeigt @ frei, im Editor"_s, gemalt + u"frei, im Editor"_s,
                           u"versteckt @ frei, im Editor"_s,
                           // the external voucher number's
                           u"gezeigt @ frei, im Editor"_s, gemalt + u"frei, im Editor"_s,
                           u"versteckt @ gehalten, im Editor"_s,
                           // the writing
                           u"gezeigt @ gehalten, im Editor"_s, gemalt + u"gehalten, im Editor"_s,
                           u"versteckt @ gehalten, im Editor"_s}));
}

INSTANTIATE_TEST_SUITE_P(Engines, EditRechnungWarteTest, testing::Values("mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// Another workstation transferred the invoice while the editor had it open: the save is
// refused with the transfer's message for rows changed elsewhere, writes nothing, and the
// dialog stays open with what was typed.
TEST_P(EditRechnungTest, ASaveOverAnInvoiceTransferredMeanwhileKeepsTheInput)
{
    firma->Filiallogik = false;
    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    TRechnungSpeicherung s;
    s.Kopf.Firmennummer = 1;
    s.Kopf.KontoNr = kreditor->Kontonummer;
    s.Kopf.Buchungsschluessel = 4;
    s.Kopf.BelegDat = s.Kopf.BuchDat = s.Kopf.Valutadatum = s.Kopf.Kursdatum =
        DateToIntDate(Date());
    s.Kopf.Buchungsperiode = s.Kopf.BelegDat / 100;
    s.Kopf.Belegnummer = 880777;
    s.Kopf.FW_Betrag = s.Kopf.Bruttobetrag = -119;
    s.Kopf.Steuerbetrag = 19;
    s.Kopf.Waehrung = firma->Hauswaehrung;
    s.Kopf.Kurs = KursToInt(1);
    s.Kopf.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
    s.Kopf.Fremdbelegnummer = u"RE-880777"_s;
    TRechZeile z;
    z.Brutto = 119;
    z.Netto = 100;
    z.Steuer = 19;
    z.UStSchl = u"1"_s;
    z.Gegenkonto = u"4930.0"_s;
    s.Zeilen = {z};
    s.Umgebung.Firma = firma;
    s.Umgebung.MWST = CompanyLists().MWST;
    s.Umgebung.BelegDatum = Date();
    KopfAusZeilen(s.Kopf, s.Zeilen, s.Umgebung);
    const int head = SpeichereRechnung(db, s);

    TfEditRechnung dlg(db);
    ASSERT_TRUE(dlg.StartEdit(head, 0, 0, false));
    // meanwhile
    db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Status = '3', UebergabeNr = 7 WHERE "
                             u"LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(head)));
    const QList<TRechnungRow> stored = allRows();

    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        TestSupport::typeInto(&d, u"edFremdbeleg"_s, u"RE-NEU"_s);
        TestSupport::leave(&d, u"edFremdbeleg"_s);
        TestSupport::Responder().Reset();
        TestSupport::click(&d, u"btSaveClose"_s);
        const QString text = u"Die Rechnungszeile %1 wurde inzwischen an einem anderen "
                             u"Arbeitsplatz geändert oder übertragen."_s.arg(head);
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1)
            << TestSupport::Responder().Texts().join(u'|').toStdString();
        EXPECT_TRUE(TestSupport::Responder().messages[0].text.contains(text))
            << TestSupport::Responder().messages[0].text.toStdString();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.ChangesMade);
        EXPECT_EQ(child<QLineEdit>(&d, u"edFremdbeleg"_s)->text(), u"RE-NEU"_s);
        EXPECT_EQ(d.Zeilen().Count(), 1);
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
    const QList<TRechnungRow> after = allRows();
    ASSERT_EQ(after.size(), stored.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_TRUE(SameRechnungRow(after[i], stored[i])) << "LfdNr " << stored[i].LfdNr;
}

// The head's own questions: the voucher date outside the current period warns once until
// it is typed again, a value date before the voucher date asks and Ignore keeps it.
TEST_P(EditRechnungTest, HeadDatesAskOnceUntilTypedAgain)
{
    firma->Filiallogik = false;
    firma->Valutaeingabe = true;
    const TGeschJahrListItem *gj = firma->AktuellesGJ();
    ASSERT_NE(gj, nullptr);
    const QString warning = u"Das eingegebene Datum ist außerhalb der aktuellen Periode. Die "
                            u"aktuelle Periode der Firma 1 ist "_s +
                            PeriodToStr12(gj->AktuellePeriode) + u'.';
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        TRecordingResponder &r = TestSupport::Responder();
        r.Reset();
        r.answers = {mrIgnore};
        TestSupport::typeInto(&d, u"edBelegDat"_s, u"14.01.2019"_s);
        TestSupport::leave(&d, u"edBelegDat"_s);
        EXPECT_EQ(r.Texts(), QStringList{warning});
        EXPECT_TRUE(d.AlreadyIgnoredDat);
        // the blank value date took the voucher date
        EXPECT_EQ(d.Kopf().Row.Valutadatum, 20190114);
        d.edBelegDatExit(); // left again without typing: silent
        EXPECT_EQ(r.messages.size(), 1);
        TestSupport::typeInto(&d, u"edBelegDat"_s, u"15.01.2019"_s);
        TestSupport::leave(&d, u"edBelegDat"_s);
        EXPECT_EQ(r.messages.size(), 2); // typed again: asked again (OK this time)

        r.Reset();
        r.answers = {mrIgnore};
        TestSupport::typeInto(&d, u"edValuta"_s, u"10.01.2019"_s);
        TestSupport::leave(&d, u"edValuta"_s);
        EXPECT_EQ(r.Texts(),
                  QStringList{u"Das Valutadatum muß größer oder gleich dem Buchungsdatum sein!"_s});
        EXPECT_EQ(d.Kopf().Row.Valutadatum, 20190110);

        // "+" proposes the next voucher number of the cash desk
        MerkeVorerfassung(0, d.Kopf().Row.Buchungsschluessel, true, 4711, 202405);
        QTest::keyClick(child<QLineEdit>(&d, u"edBelegNr"_s), Qt::Key_Plus);
        EXPECT_EQ(child<QLineEdit>(&d, u"edBelegNr"_s)->text(), u"4712"_s);
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
}

TEST_P(EditRechnungTest, TheLineChecksRefuseLockedDeletedAndUnknownContraAccounts)
{
    struct Case
    {
        QString konto;
        QList<int> answers;
        bool ok;
        QString message; // empty: none
        bool ignoreLocks = false;
        int key = -1; // the key field (the key the account prescribes, written there)
    };
    const Case cases[] = {
        {u""_s, {}, true, {}},
        {u"0.0"_s, {}, true, {}},
        {u"4930.0"_s, {}, true, {}},
        {u"12345.0"_s, {}, false, {}},
        {u"4980.0"_s, {}, false, u"Das ausgewählte Gegenkonto 4980.0 ist zum Buchen gesperrt!"_s},
        {u"4980.0"_s, {}, true, {}, true},
        {u"8200.0"_s, {}, false, u"Das ausgewählte Gegenkonto 8200.0 wurde gelöscht!"_s},
        // a revenue account on an incoming invoice: OK refuses, Ignore takes the line
        {u"8400.0"_s,
         {mrOk},
         false,
         u"Das Buchungssymbol paßt nicht zum Kontenbereich!"_s,
         false,
         3},
        {u"8400.0"_s,
         {mrIgnore},
         true,
         u"Das Buchungssymbol paßt nicht zum Kontenbereich!"_s,
         false,
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.konto.toStdString());
        TProgramSettings settings = ProgramSettings();
        settings.SperrdatumIgnorieren = c.ignoreLocks;
        SetProgramSettings(settings);
        TestSupport::Responder().Reset();
        TestSupport::Responder().answers = c.answers;
        TZeilenEingabe e;
        e.Firma = firma;
        e.UStListeAktiv = false;
        e.UStSchlFeld = c.key;
        e.UStGewaehlt = c.key > 0; // the list shows the key, locked
        e.UStSchl = std::max(c.key, 0);
        e.Gegenkonto = c.konto;
        e.BuchDat = SuiteEngine::Today();
        e.BelegDat = e.BuchDat;
        TMWSTList *steuertabelle = nullptr;
        GetMWSTTabFirma(steuertabelle, *firma, e.BelegDat);
        e.MWST = steuertabelle;
        e.VZ = 1;
        e.BS = 4;
        const TZeilenPruefung r = PruefeZeile(e);
        EXPECT_EQ(r.Ok, c.ok) << r.Hinweis.toStdString();
        if (!c.ok) {
            EXPECT_EQ(r.Feld, TZeilenFeld::Gegenkonto);
        }
        EXPECT_EQ(TestSupport::Responder().Texts(),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

// The account's payment term is taken only when the account is typed, not when the field is
// merely left again; F7 opens the account picker in the account and the term list in the
// term field.
TEST_P(EditRechnungTest, TheAccountsTermComesOnlyWhenTypedAndF7OpensThePickers)
{
    firma->Filiallogik = false;
    const TKontenListItem *kreditor = nullptr;
    for (int i = 0; CompanyLists().Kreditoren && i < CompanyLists().Kreditoren->Count(); ++i) {
        const TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
        if (k->Firmennummer == 1 && k->Kontenart != 2 && !k->IsLocked(Now()) && k->ZahlKond != 0 &&
            CompanyLists().Zahlkond->IndexOf(1, k->ZahlKond) >= 0)
            kreditor = k;
    }
    ASSERT_NE(kreditor, nullptr) << "no creditor with a payment term";
    int other = -1;
    for (int i = 0; i < CompanyLists().Zahlkond->Count(); ++i) {
        if (CompanyLists().Zahlkond->Items(i)->Schluessel != kreditor->ZahlKond)
            other = CompanyLists().Zahlkond->Items(i)->Schluessel;
    }
    ASSERT_GE(other, 0) << "only one payment term";
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        auto *zk = child<QLineEdit>(&d, u"edZK"_s);
        TestSupport::typeInto(&d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        TestSupport::leave(&d, u"edKonto"_s);
        EXPECT_EQ(zk->text(), QString::number(kreditor->ZahlKond)) << "typed: the term follows";
        EXPECT_EQ(d.Kopf().Row.ZahlkondSchluessel, kreditor->ZahlKond);
        TestSupport::typeInto(&d, u"edZK"_s, QString::number(other));
        TestSupport::leave(&d, u"edZK"_s);
        // the account entered again without typing keeps the term chosen by hand
        child<QLineEdit>(&d, u"edKonto"_s)->setFocus();
        TestSupport::leave(&d, u"edKonto"_s);
        EXPECT_EQ(zk->text(), QString::number(other));
        EXPECT_EQ(d.Kopf().Row.ZahlkondSchluessel, other);

        // F7 in the account: the account picker
        {
            QStringList pickers;
            TestSupport::DialogScript script({[&](QDialog *picker) {
                pickers << QString::fromLatin1(picker->metaObject()->className());
                picker->reject();
            }});
            QTest::keyClick(child<QLineEdit>(&d, u"edKonto"_s), Qt::Key_F7);
            EXPECT_EQ(pickers.size(), 1);
            EXPECT_NE(pickers.value(0), QString::fromLatin1(d.metaObject()->className()));
        }
        // F7 in the term: the term list drops down, F7 again closes it
        auto *cbZK = child<QComboBox>(&d, u"cbZK"_s);
        ASSERT_TRUE(cbZK->isVisible());
        QTest::keyClick(zk, Qt::Key_F7);
        EXPECT_TRUE(cbZK->view()->isVisible());
        cbZK->hidePopup();
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
}

// The account typed without its point ("700012"), the picker opened by F7 and left by
// Escape: the field holds the account as it was read ("70001.2"), and the head takes it.
TEST_P(EditRechnungTest, AnAccountTypedBeforeThePickerLeftByEscapeIsShownAsItIsRead)
{
    firma->Filiallogik = false;
    const TKontenListItem *kreditor = nullptr;
    for (int i = 0; CompanyLists().Kreditoren && i < CompanyLists().Kreditoren->Count(); ++i) {
        const TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
        if (!kreditor && k->Firmennummer == 1 && k->Kontenart != 2 && !k->IsLocked(Now()))
            kreditor = k;
    }
    ASSERT_NE(kreditor, nullptr);
    const int konto = kreditor->Kontonummer;
    const QString typed = QString::number(konto % 100000000) + QString::number(konto / 100000000);
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        QApplication::setActiveWindow(&d);
        auto *edit = child<QLineEdit>(&d, u"edKonto"_s);
        edit->setFocus();
        TestSupport::typeInto(&d, u"edKonto"_s, typed);
        QStringList pickers;
        {
            TestSupport::DialogScript script({[&](QDialog *picker) {
                pickers << QString::fromLatin1(picker->metaObject()->className());
                QTest::keyClick(picker, Qt::Key_Escape);
            }});
            QTest::keyClick(edit, Qt::Key_F7);
        }
        EXPECT_EQ(pickers.size(), 1);
        EXPECT_EQ(edit->text(), KontoToStr(konto, true)) << "typed " << typed.toStdString();
        EXPECT_EQ(d.Kopf().Row.KontoNr, konto);
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_EQ(run.result, QDialog::Rejected);
}

// "Scannen" is offered when the one look-up of the run found a device, and opens the scan
// window of the voucher number typed; without a number only the hint.
TEST_P(EditRechnungTest, TheScanButtonFollowsTheOneScannerLookUp)
{
    struct Case
    {
        QStringList devices;
        bool offered;
    };
    for (const Case &c : {Case{{u"test:0"_s}, true}, Case{{}, false}}) {
        SCOPED_TRACE(c.offered);
        int lookUps = 0;
        TScannerProbe &probe = TScannerProbe::Instance();
        probe.SetProbe([&lookUps, devices = c.devices] {
            ++lookUps; // only written while the main thread waits for the answer
            return devices;
        });
        {
            // opened before the answer came: the button follows when it arrives
            TfEditRechnung first(db);
            first.StartAppend(1, 0, 0, 0, QString(), -1);
            EXPECT_FALSE(first.ScanButtonOffered());
            ASSERT_TRUE(QTest::qWaitFor([&] { return probe.Available().has_value(); }));
            EXPECT_EQ(first.ScanButtonOffered(), c.offered);
        }
        for (int i = 0; i < 3; ++i) {
            TfEditRechnung dlg(db);
            dlg.StartAppend(1, 0, 0, 0, QString(), -1);
            EXPECT_EQ(dlg.ScanButtonOffered(), c.offered);
            EXPECT_EQ(child<QToolButton>(&dlg, u"sbScanDialog"_s)->isHidden(), !c.offered);
        }
        EXPECT_EQ(lookUps, 1);
        EXPECT_EQ(probe.Runs(), 1);
    }

    TScannerProbe::Instance().SetProbe([] { return QStringList{u"test:0"_s}; });
    const QString folder = TestSupport::FreshDir(u"editor-scans"_s);
    SetHKLocalText(ScanSection, ScanFolderKey, folder);
    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.ScanButtonOffered(); }));
    TestSupport::ModalRun run = TestSupport::runModal(dlg, [&](TfEditRechnung &d) {
        // no voucher number (yet): the hint, no window
        for (const QString &text : {QString(), u"12,5"_s, u"0"_s, u"abc"_s}) {
            SCOPED_TRACE(text.toStdString());
            child<QLineEdit>(&d, u"edBelegNr"_s)->setText(text);
            TestSupport::Responder().Reset();
            TestSupport::DialogScript none(QList<TestSupport::DialogScript::Step>{});
            TestSupport::click(&d, u"sbScanDialog"_s);
            EXPECT_EQ(TestSupport::Responder().Texts(),
                      QStringList{u"Bevor Sie ein Dokument scannen können, müssen Sie eine "
                                  u"gültige Belegnummer eingeben!"_s});
            EXPECT_TRUE(none.Seen().isEmpty());
        }
        QStringList opened;

        child<QLineEdit>(&d, u"edBelegNr"_s)->setText(u"880777"_s);
        TestSupport::DialogScript scan({[&](QDialog *w) {
            auto *window = qobject_cast<TfScanDocument *>(w);
            ASSERT_NE(window, nullptr);
            opened << window->CurrentFilename();
            window->reject();
        }});
        TestSupport::click(&d, u"sbScanDialog"_s);
        EXPECT_EQ(opened, QStringList{QDir(folder).filePath(u"880777.JPG"_s)});
        TestSupport::click(&d, u"btCancel"_s);
    });
    EXPECT_FALSE(run.openAfterSteps);
}

// Every field of the invoice book where an account, cost centre or cost unit is typed reads
// it one way (a number typed without the point ends with its kind: "49300" is 4930.0) and
// shows at once, before the line or the form is confirmed, what it read with its name, or
// that it does not exist: the head's personal account, the line's contra account, cost
// centre and cost unit, and the booking template's. A cost object's name is its designation,
// the one the invoice's lines list it by (not its upper-case matchcode).
TEST_P(EditRechnungTest, EveryAccountFieldShowsWhatItReadAtOnce)
{
    firma->Filiallogik = false;
    const bool satzart = firma->KORESatzart;
    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    const TKontenListItem *gegenkonto = FindGegenkonto(firma, 4930, 0);
    ASSERT_NE(gegenkonto, nullptr) << "the fixture's contra account 4930.0";
    ASSERT_EQ(FindKonto(firma, 4930, 7), gegenkonto);
    // a cost centre and a cost unit the company's fields take
    const TKSTListItem *kst = nullptr;
    const TKSTListItem *ktr = nullptr;
    for (int i = 0; i < KSTListe().Count(); ++i) {
        const TKSTListItem *k = KSTListe().Items(i);
        if (!kst && FindKSTItem(firma, k->KST, (1 << 1) | (1 << 3) | (1 << 4)) == k &&
            FindKSTItem(firma, k->KST, 0x0F) == k)
            kst = k;
        if (!ktr && !firma->KOAeingabe && FindKSTItem(firma, k->KST, (1 << 2) | (1 << 3)) == k &&
            FindKSTItem(firma, k->KST, 0x0F) == k)
            ktr = k;
    }
    // with cost types the cost unit is a value line of the company
    for (int i = 0;
         firma->KOAeingabe && !ktr && CompanyLists().WZ && i < CompanyLists().WZ->Count(); ++i) {
        ktr = FindKTRItem(firma, CompanyLists().WZ->Items(i)->KST, 0xFFFF);
    }
    ASSERT_NE(kst, nullptr) << "no cost centre for company 1";
    ASSERT_NE(ktr, nullptr) << "no cost unit for company 1";
    // a number that names nothing
    const int none = 99999;
    ASSERT_EQ(FindGegenkonto(firma, none, 0), nullptr);
    ASSERT_EQ(FindKSTItem(firma, none, 0xFFFF), nullptr);

    // the typed keys: the number and its kind without the point, as users type them
    const auto typed = [](int number, bool withKind) {
        return KontoToStr(number, withKind).remove(u'.');
    };
    const auto shown = [&](int number, bool withKind, const QString &what) {
        const QString own = KontoToStr(number, withKind);
        return typed(number, withKind) == own ? what : own + u' ' + what;
    };

    TfEditRechnung dlg(db);
    dlg.StartAppend(1, 0, 0, 0, QString(), -1);
    QWidget host;
    host.resize(800, 200);
    TfEditRechzeileNeu line(&host, firma, QRect(700, 10, 60, 20), QRect(700, 40, 60, 20),
                            QRect(0, 0, 690, 60));
    line.Kassennummer = 0;
    TfBuchungenMerken templates(nullptr, db, *firma, 1);
    const auto field = [](QWidget *form, const char16_t *edit, const char16_t *label) {
        return std::pair{child<QLineEdit>(form, QString::fromUtf16(edit)),
                         child<QLabel>(form, QString::fromUtf16(label))};
    };
    const struct
    {
        const char *what;
        std::pair<QLineEdit *, QLabel *> field;
        int number;
        bool withKind;
        QString name; // empty: does not exist
    } cases[] = {
        {"head, creditor", field(&dlg, u"edKonto", u"lbKonto"), kreditor->Kontonummer, true,
         kreditor->Bezeichnung},
        {"head, no creditor", field(&dlg, u"edKonto", u"lbKonto"), 4930, true, QString()},
        {"line, contra account",
         {line.edGegenkonto, line.lbGegenkonto},
         4930,
         true,
         gegenkonto->Bezeichnung},
        {"line, no contra account", {line.edGegenkonto, line.lbGegenkonto}, none, true, QString()},
        {"line, cost centre", {line.edKST, line.lbKSTCaption}, kst->KST, satzart, kst->Bezeichnung},
        {"line, cost unit", {line.edKTR, line.lbKTRCaption}, ktr->KST, satzart, ktr->Bezeichnung},
        {"line, no cost unit", {line.edKTR, line.lbKTRCaption}, none, satzart, QString()},
        {"template, contra account", field(&templates, u"edGegenkonto", u"lbGegenkonto"), 4930,
         true, gegenkonto->Bezeichnung},
        {"template, cost centre", field(&templates, u"edKST", u"lbKST"), kst->KST, satzart,
         kst->Bezeichnung},
        {"template, no cost unit", field(&templates, u"edKTR", u"lbKTR"), none, satzart, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto [edit, label] = c.field;
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(label, nullptr);
        edit->setEnabled(true);
        TestSupport::typeInto(edit, typed(c.number, c.withKind));
        // the echo stands whole in the label's tip, cut with "…" where the label is narrower
        const auto showsWhole = [echo = label](const QString &whole) {
            EXPECT_EQ(echo->toolTip(), whole);
            const QString text = echo->text();
            EXPECT_TRUE(text == whole ||
                        (text.endsWith(u"…"_s) && whole.startsWith(text.chopped(1))))
                << text.toStdString();
        };
        showsWhole(shown(c.number, c.withKind, c.name.isEmpty() ? u"existiert nicht"_s : c.name));
        // in the form the field takes when it is left, the name stands alone
        edit->setText(KontoToStr(c.number, c.withKind));
        showsWhole(c.name.isEmpty() ? u"existiert nicht"_s : c.name);
    }
    // what cannot be read is said so
    TestSupport::typeInto(line.edGegenkonto, u"49a"_s);
    EXPECT_EQ(line.lbGegenkonto->toolTip(), u"\u201e49a\u201c ist keine gültige Kontonummer"_s);
    EXPECT_TRUE(line.GegenkontoBez().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, EditRechnungTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
