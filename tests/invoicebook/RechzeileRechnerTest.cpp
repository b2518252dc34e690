// The rules every split line meets (ZeilenMangel), asked on every road a line takes, on both
// engines: the line editor's OK, the assistant's OK, the booking-template editor's save, the
// invoice's save, "geprüft", the transfer's check and the import. One table of cases, each an
// invoice of company 1 in the suite's fixture whose one line fails one rule; each road
// refuses it, naming the field, and writes nothing. An external voucher number another
// invoice carries: the save and the import refuse it. And the same small file imported
// twice: the second run takes nothing, naming every record, and the transfer posts each
// invoice once.
#include "invoicebook/RechzeileRechner.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/BookingTemplates.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/RechZeilenListe.h"
#include "invoicebook/forms/ufBuchungenMerken.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufEditRechzeileEasy.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/CompanySwitch.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/DBListViewPreload.h"
#include "ui/EditNumeric.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFilterDir = QStringLiteral(MORVEK_LUMERANTFILTER_TEST_DIR);

// One case: the invoice's one line, and what every road names of it.
struct TZeilenFall
{
    const char *what;
    int gegenkonto;
    int kst; // -1: a cost centre of the company
    int key;
    int belegDat;
    const char16_t *grund; // a part of every road's words
    bool doppelt = false;  // the external voucher number is another invoice's
    bool key4 = false;     // a stored non-deductible line that carries tax, left by Tab
    bool amTag = false;    // a rule of the line's date (a template is checked at today's)
};

const TZeilenFall kFaelle[] = {
    {"missing key", 4930, -1, 9, 20240514, u"Steuerschlüssel 9"},
    {"missing fixed key", 4930, -1, -9, 20240514, u"Steuerschlüssel 9"},
    {"fixed key valid only later", 4930, -1, -8, 20240514, u"Steuerschlüssel 8"},
    {"deleted account", 8200, 0, 2, 20240514, u"gelöscht"},
    {"missing account", 4999, 0, 1, 20240514, u"4999.0"},
    {"missing cost centre", 4930, 99999, 1, 20240514, u"Kostenstelle"},
    {"duplicate external number", 4930, -1, 1, 20240514, u"Fremdbelegnummer", true},
    {"key 4 with tax left by Tab", 4930, -1, 4, 20240514, nullptr, false, true},
    {"locked account", 4980, 0, 1, 20240514, u"gesperrt", false, false, true},
    {"key on the wrong side", 8400, 0, 1, 20240514, u"zulässig"},
};

// The columns a road could write.
bool sameRow(const TRechnungRow &a, const TRechnungRow &b)
{
    return a.LfdNr == b.LfdNr && a.Status == b.Status && a.Gegenkonto == b.Gegenkonto &&
           a.KST == b.KST && a.KTR == b.KTR && a.UstSchluessel == b.UstSchluessel &&
           a.UStProz == b.UStProz && a.FW_Betrag == b.FW_Betrag &&
           a.Bruttobetrag == b.Bruttobetrag && a.Steuerbetrag == b.Steuerbetrag &&
           a.Fremdbelegnummer == b.Fremdbelegnummer && a.Aenderungsdatum == b.Aenderungsdatum &&
           a.UebergabeNr == b.UebergabeNr && a.Buchungsperiode == b.Buchungsperiode;
}

enum TWeg { wZeileneditor, wAssistent, wVorlage, wSpeichern, wGeprueft, wUebergabe, wImport };
const char *const kWege[] = {"line editor OK", "assistant OK", "template editor save",
                             "invoice save",   "geprüft",      "transfer's check",
                             "import"};

class RechzeileRechnerTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"zeilenregeln"_s));
        // a cross-company key that is valid only from a later date on
        builder.Table(u"Steuersatz"_s)
            .Rows.append({{u"Firmennummer"_s, 0},
                          {u"Steuersatznummer"_s, 8},
                          {u"Gueltig_ab_Dat_umg"_s, 99999999 - 20990101},
                          {u"Steuerprozentsatz"_s, 25.0},
                          {u"Bezeichnung"_s, u"erst ab 2099"_s},
                          {u"Rueckrech_Faktor"_s, 0.2},
                          {u"Steuerart"_s, u"0"_s},
                          {u"Entgelt_Proz"_s, 100.0},
                          {u"Altteilsteuer_SZ"_s, u"0"_s},
                          {u"Sperr_KZ"_s, u"0"_s}});
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        units = OpenMasterDataUnits(db);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        ASSERT_TRUE(ProgramSettings().PruefFremdbelegnummer) << "on by default";
        SetCurrentMandant(1);
        SetCurrentRights({berStart, berEdit, berChef});
        ASSERT_NE(GetCompanies()->ItemOf(1), nullptr);
        GetCompanies()->ItemOf(1)->Filiallogik = false;
        firma = SwitchToCompany(db, 1);
        GespBuchungList().LoadData(db, 1);
        TScannerProbe::Instance().SetProbe([] { return QStringList(); });
        // only the invoices of a case go to the accounting
        db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Status = '0' WHERE Status IN ('1', "
                                 u"'2')"_s));
        fibu = TestSupport::FreshDir(u"zeilenregeln-fibu"_s);
    }
    void TearDown() override
    {
        TScannerProbe::Instance().SetProbe([] { return QStringList(); });
        GespBuchungList().Clear();
        CompanyLists().Reset();
        units.Close();
        ResetCurrentDatasourceType();
    }

    // A creditor of company 1, neither sundry nor locked, without a contra account or tax
    // key of its own.
    static int kreditor()
    {
        for (int i = 0; CompanyLists().Kreditoren && i < CompanyLists().Kreditoren->Count(); ++i) {
            const TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
            if (k->Firmennummer == 1 && k->Kontenart != 2 && !k->IsLocked(Now()) &&
                k->FixSachkonto == 0 && k->UStSchl == 0)
                return k->Kontonummer;
        }
        ADD_FAILURE() << "no creditor";
        return 0;
    }
    // A cost centre the line editor takes for company 1.
    int kostenstelle() const
    {
        for (int i = 0; i < KSTListe().Count(); ++i) {
            const TKSTListItem *k = KSTListe().Items(i);
            if (FindZeilenKST(firma, k->KST) == k && !k->IsLocked(Now()))
                return k->KST;
        }
        ADD_FAILURE() << "no cost centre";
        return 0;
    }

    // The case's invoice: an incoming invoice of company 1 with its one line, status "0".
    int invoice(const TZeilenFall &c, int n)
    {
        const double brutto = c.key4 ? 1841.43 : 119;
        const double steuer = c.key4 ? 294.01 : 19;
        TRechnungRow kopf = InvoiceRows::Kopf(1, kreditor(), brutto, steuer, 771000 + n);
        kopf.Status = u"0"_s;
        kopf.BelegDat = kopf.BuchDat = kopf.Valutadatum = kopf.Kursdatum = c.belegDat;
        kopf.FaelligDat = c.belegDat;
        kopf.Buchungsperiode = c.belegDat / 100;
        kopf.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
        kopf.Fremdbelegnummer = c.doppelt ? u"ZR-DOPPELT"_s : u"ZR-%1"_s.arg(n);
        kopf.UstSchluessel = 1;
        kopf.UStProz = 19;
        kopf.Gegenkonto = c.gegenkonto;
        TRechnungRow z = InvoiceRows::Zeile(kopf, c.gegenkonto, brutto, steuer, c.key);
        z.UStProz = 19;
        z.KST = c.kst < 0 ? kostenstelle() : c.kst;
        QList<TRechnungRow> zeilen{z};
        return InvoiceRows::Insert(db, kopf, zeilen);
    }

    QList<TRechnungRow> allRows() { return InvoiceRows::Read(db, u"LfdNr > :V"_s, 0); }

    // What the road said: the field's hint, the messages, an exception.
    static QString told(const QString &hint)
    {
        return (QStringList{hint} + TestSupport::Responder().Texts()).join(u" | "_s);
    }

    // The road's answer on the case's invoice head: whether it refused (or named) and its
    // words; the rows are compared by the caller.
    struct TAntwort
    {
        bool abgelehnt = false;
        QString worte;
    };

    // The stored invoice in the shown, active editor (the line editors take keys only there).
    static bool zeigen(TfEditRechnung &dlg, int head)
    {
        if (!dlg.StartEdit(head, 0, 0, false))
            return false;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        return true;
    }

    TAntwort zeileneditor(int head, const TZeilenFall &c)
    {
        TAntwort a;
        TfEditRechnung dlg(db);
        if (!zeigen(dlg, head))
            return {true, u"StartEdit refused"_s};
        const TRechZeile before = dlg.Zeilen().Zeile(0);
        TestSupport::Responder().Reset();
        // a revenue account on an incoming invoice: the user goes on past the question
        TestSupport::Responder().answers = {mrIgnore};
        bool seen = false;
        dlg.dblRechAufteilung()->SelectRow(0);
        QTimer::singleShot(0, [&] {
            auto *editor = dlg.findChild<TfEditRechzeileNeu *>();
            if (!editor)
                return;
            seen = true;
            if (c.key4) {
                // through every field by Tab, then OK
                editor->edUstSchl->setFocus();
                for (int i = 0; i < 8; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
            a.abgelehnt = editor->ModalResult() != mrOk;
            a.worte = told(editor->Hinweis());
            if (a.abgelehnt)
                editor->Done(mrCancel);
        });
        dlg.dblRechAufteilungKey_Enter();
        EXPECT_TRUE(seen);
        if (c.key4) {
            // accepted, and the line as it was: nothing moved into the net
            const TRechZeile &after = dlg.Zeilen().Zeile(0);
            a.abgelehnt = after.Netto == before.Netto && after.Steuer == before.Steuer &&
                          after.Brutto == before.Brutto;
            a.worte = u"Netto %1 Steuer %2"_s.arg(after.Netto).arg(after.Steuer);
        }
        dlg.hide();
        return a;
    }

    // The assistant's template takes the case's line; a new line is entered with it.
    TAntwort assistent(int head, const TZeilenFall &c)
    {
        TAntwort a;
        TfEditRechnung dlg(db);
        if (!zeigen(dlg, head))
            return {true, u"StartEdit refused"_s};
        const int lines = dlg.Zeilen().Count();
        auto *button = dlg.findChild<QToolButton *>(u"sbAssistent"_s);
        EXPECT_NE(button, nullptr);
        if (!button)
            return a;
        button->setChecked(true);
        TGespBuchungList &templates = GespBuchungList();
        EXPECT_GT(templates.Count(), 0);
        TestSupport::Responder().Reset();
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *editor = dlg.findChild<TfEditRechzeileEasy *>();
            if (!editor || editor->cbBuchungsart->count() == 0)
                return;
            seen = true;
            TGespBuchungListItem &t = *templates.Items(editor->cbBuchungsart->itemData(0).toInt());
            t.Gegenkonto = c.gegenkonto;
            t.KST = c.kst < 0 ? kostenstelle() : c.kst;
            t.KTR = 0;
            t.UStSchl = c.key;
            editor->cbBuchungsart->setCurrentIndex(0);
            editor->cbBuchungsartChange();
            editor->btOKClick();
            a.abgelehnt = editor->ModalResult() != mrOk;
            a.worte = told(editor->Hinweis());
            if (a.abgelehnt)
                editor->Done(mrCancel);
        });
        dlg.dblRechAufteilungKey_Insert();
        EXPECT_TRUE(seen);
        if (a.abgelehnt)
            EXPECT_EQ(dlg.Zeilen().Count(), lines) << "no line taken";
        dlg.hide();
        templates.LoadData(db, 1);
        return a;
    }

    // A stored template with the case's line, opened, its text changed and saved.
    TAntwort vorlage(const TZeilenFall &c)
    {
        TBookingTemplate t;
        t.Kasse = 1;
        t.Name = u"Regelfall"_s;
        t.Buchungstext = u"Regelfall"_s;
        t.Gegenkonto = c.gegenkonto;
        t.KST = c.kst < 0 ? kostenstelle() : c.kst;
        t.UstSchluessel = c.key;
        t.Buchungsschluessel = bsEingangsrechnung;
        InsertBookingTemplate(db, t);
        const QList<TRechnungRow> before = allRows();
        TfBuchungenMerken dlg(nullptr, db, *firma, 1);
        TDBListViewPreload *list = dlg.dblSelection();
        for (int r = 0; r < list->ItemsCount(); ++r) {
            if (list->Item(r)->Data() == t.LfdNr)
                list->selectionModel()->select(list->model()->index(r, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        }
        EXPECT_EQ(dlg.CurrentID(), t.LfdNr);
        dlg.sbEditClick();
        TestSupport::typeInto(TestSupport::child<QLineEdit>(&dlg, u"edBuchungstext"_s),
                              u"Regelfall geändert"_s);
        TestSupport::Responder().Reset();
        dlg.sbSaveClick();
        TAntwort a{dlg.IsEditing(), told(QString())};
        EXPECT_EQ(allRows().size(), before.size());
        EXPECT_EQ(LoadBookingTemplate(db, t.LfdNr)->Buchungstext, u"Regelfall"_s)
            << "nothing written";
        dlg.sbCancelClick();
        DeleteBookingTemplate(db, t.LfdNr);
        return a;
    }

    // The stored invoice opened and saved as it is: refused, the head's key and rate as they
    // were.
    TAntwort speichern(int head)
    {
        TfEditRechnung dlg(db);
        if (!dlg.StartEdit(head, 0, 0, false))
            return {true, u"StartEdit refused"_s};
        const TRechnungRow kopf = InvoiceRows::Row(db, head);
        TestSupport::Responder().Reset();
        const bool saved = dlg.btSaveCloseClick();
        TAntwort a{!saved || !TestSupport::Responder().Texts().isEmpty(), told(dlg.Hinweis())};
        const TRechnungRow nachher = InvoiceRows::Row(db, head);
        EXPECT_EQ(nachher.UstSchluessel, kopf.UstSchluessel) << "the head's key stays";
        EXPECT_EQ(nachher.UStProz, kopf.UStProz) << "the head's rate stays";
        if (dlg.isVisible())
            dlg.reject();
        return a;
    }

    TAntwort geprueft(int head)
    {
        QString grund;
        const bool ok = ValidateRecord(db, head, &grund);
        return {!ok, grund};
    }

    TAntwort uebergabe(int head)
    {
        db.Execute(MapTableNames(
            u"UPDATE  LMRechnungen SET Status = '1' WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(
                head)));
        const auto back = qScopeGuard([&] {
            db.Execute(MapTableNames(
                u"UPDATE  LMRechnungen SET Status = '0' WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s
                    .arg(head)));
        });
        TUebergabeStammdaten stammdaten(*firma);
        TFiBuUebergabe run(db, *firma, stammdaten);
        TAntwort a;
        try {
            const TUebergabeErgebnis r = run.Ausfuehren(fibu);
            a.worte = u"übergeben: %1 Buchungen"_s.arg(r.Buchungen);
        } catch (const Exception &e) {
            a = {true, e.Message()};
        }
        const QByteArray posted = TestSupport::ReadFile(SchnittstellenDatei(fibu, sdBuchungen));
        EXPECT_TRUE(posted.isEmpty() || posted == "<missing>") << "nothing posted";
        EXPECT_EQ(InvoiceRows::Row(db, head).Status.trimmed(), u"1"_s);
        return a;
    }

    // The case's rows as the import would write them: another external voucher number, unless
    // the case is about that number.
    TAntwort import(int head, const TZeilenFall &c)
    {
        QList<TRechnungRow> rows{InvoiceRows::Row(db, head)};
        rows += InvoiceRows::Lines(db, head);
        if (!c.doppelt) {
            for (TRechnungRow &r : rows)
                r.Fremdbelegnummer = u"ZR-IMPORT"_s;
        }
        const QString mangel = ImportFilterMangel(db, rows);
        return {!mangel.isEmpty(), mangel};
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenListItem *firma = nullptr;
    TMasterDataUnits units;
    QString fibu;
};

TEST_P(RechzeileRechnerTest, EveryRoadRefusesEveryLineTheLineEditorRefuses)
{
    // the number the duplicate's invoice shares
    TRechnungRow other = InvoiceRows::Kopf(1, kreditor(), 50, 0, 770999);
    other.Status = u"0"_s;
    other.Fremdbelegnummer = u"ZR-DOPPELT"_s;
    InvoiceRows::Insert(db, other);

    int n = 0;
    for (const TZeilenFall &c : kFaelle) {
        const int head = invoice(c, ++n);
        for (const TWeg weg :
             {wZeileneditor, wAssistent, wVorlage, wSpeichern, wGeprueft, wUebergabe, wImport}) {
            // the line editor's Tab concerns the line editor; the duplicate number concerns
            // the invoice, which neither line editor nor template sees
            if ((c.key4 && weg != wZeileneditor) ||
                (c.doppelt && (weg == wZeileneditor || weg == wAssistent || weg == wVorlage)))
                continue;
            // a template has no voucher date (nor a booking date: it is checked at today's)
            if (weg == wVorlage && (c.belegDat < 20070101 || c.amTag))
                continue;
            SCOPED_TRACE(std::string(c.what) + " / " + kWege[weg]);
            const QList<TRechnungRow> before = allRows();
            TAntwort a;
            switch (weg) {
            case wZeileneditor:
                a = zeileneditor(head, c);
                break;
            case wAssistent:
                a = assistent(head, c);
                break;
            case wVorlage:
                a = vorlage(c);
                break;
            case wSpeichern:
                a = speichern(head);
                break;
            case wGeprueft:
                a = geprueft(head);
                break;
            case wUebergabe:
                a = uebergabe(head);
                break;
            case wImport:
                a = import(head, c);
                break;
            }
            EXPECT_TRUE(a.abgelehnt) << a.worte.toStdString();
            if (c.grund)
                EXPECT_TRUE(a.worte.contains(QString::fromUtf16(c.grund)))
                    << "[" << a.worte.toStdString() << "]";
            // "geprüft" and the transfer name the other invoice by its voucher number
            if (c.doppelt && (weg == wGeprueft || weg == wUebergabe))
                EXPECT_TRUE(a.worte.contains(u"Beleg 770999"_s)) << a.worte.toStdString();
            if (weg != wSpeichern && weg != wVorlage) {
                const QList<TRechnungRow> after = allRows();
                EXPECT_EQ(after.size(), before.size()) << "nothing written";
                for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i)
                    EXPECT_TRUE(sameRow(after[i], before[i])) << "row " << after[i].LfdNr;
            }
        }
    }
}

// The booking-template editor reads a typed account as every field does and refuses one the
// chart lacks; an account the user changes brings its rules: its prescribed key, no cost
// objects where it keeps no cost accounting.
TEST_P(RechzeileRechnerTest, TheTemplateEditorRefusesWhatTheLineEditorRefuses)
{
    TfBuchungenMerken dlg(nullptr, db, *firma, 1);
    const QList<TRechnungRow> before = allRows();
    const auto edit = [&](const char16_t *name) {
        return TestSupport::child<QLineEdit>(&dlg, QString::fromUtf16(name));
    };
    dlg.btInsertClick();
    TestSupport::typeInto(edit(u"edBez"), u"Unbekannt"_s);
    TestSupport::typeInto(edit(u"edGegenkonto"), u"49990"_s);
    edit(u"edGegenkonto")->setFocus();
    TestSupport::Responder().Reset();
    dlg.sbSaveClick();
    EXPECT_TRUE(dlg.IsEditing());
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Gegenkonto: \u201e4999.0\u201c ist nicht angelegt."_s})
        << TestSupport::Responder().Texts().join(u'|').toStdString();
    EXPECT_EQ(allRows().size(), before.size());

    // 3400 keeps cost accounting and key 1; then the revenue account 8400 prescribes key 3
    // and keeps none
    TestSupport::typeInto(edit(u"edGegenkonto"), u"34000"_s);
    dlg.edGegenkontoExit();
    TestSupport::typeInto(edit(u"edKST"), KontoToStr(kostenstelle(), firma->KORESatzart));
    dlg.edKSTExit();
    auto *key = TestSupport::child<QComboBox>(&dlg, u"cbUStSchl"_s);
    EXPECT_EQ(key->currentData().toInt(), 1);
    TestSupport::typeInto(edit(u"edGegenkonto"), u"84000"_s);
    dlg.edGegenkontoExit();
    EXPECT_EQ(key->currentData().toInt(), 3) << "the key 8400 prescribes";
    EXPECT_TRUE(edit(u"edKST")->text().isEmpty()) << "8400 keeps no cost accounting";
    TestSupport::Responder().Reset();
    dlg.sbSaveClick();
    EXPECT_FALSE(dlg.IsEditing()) << TestSupport::Responder().Texts().join(u'|').toStdString();
    const std::optional<TBookingTemplate> saved = LoadBookingTemplate(db, dlg.CurrentID());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->Gegenkonto, 8400);
    EXPECT_EQ(saved->UstSchluessel, 3);
    EXPECT_EQ(saved->KST, 0);
}

// The same small file imported twice into the suite's fixture: the second run takes none of
// its records and names each by its external voucher number, as a record that repeats an
// earlier one of the same file; the transfer posts every invoice once.
TEST_P(RechzeileRechnerTest, AFileImportedTwiceIsTakenOnce)
{
    const QString dir = TestSupport::FreshDir(u"zeilenregeln-filter"_s);
    qputenv("LUMERANT_FILTER_DIR", QFile::encodeName(dir));
    qunsetenv("LUMERANT_FILTER_COUNT");
    const auto unload = qScopeGuard([] {
        UnloadFilterLibrary();
        qunsetenv("LUMERANT_FILTER_DIR");
    });
    ASSERT_TRUE(LoadFilterLibrary(QDir(kFilterDir).filePath(u"libLumerantFilter.so"_s)));
    const int kst = kostenstelle();
    const auto record = [&](int belegnummer, const QString &fremd) {
        TImportFilterRec rec;
        rec.Firmennummer = 1;
        rec.Belegnummer = belegnummer;
        rec.KontoNr = kreditor();
        rec.Buchungsschluessel = bsEingangsrechnung;
        rec.Bruttobetrag = -119;
        rec.Steuerbetrag = 19;
        rec.FW_Betrag = -119;
        rec.BelegDat = EncodeDate(2024, 5, 10);
        rec.BuchDat = EncodeDate(2024, 5, 12);
        rec.FaelligDat = EncodeDate(2024, 6, 9);
        rec.Buchungsperiode = 202405;
        rec.Waehrung = u"EUR"_s;
        rec.ZahlkondSchluessel = CompanyLists().Zahlkond->Items(0)->Schluessel;
        rec.USTSchluessel = 1;
        rec.UStProz = 19;
        rec.Fremdbelegnummer = fremd;
        rec.Buchungstext = u"Import"_s;
        rec.Zeilen = {{4930, 100, kst}};
        return EncodeImportFilterRec(rec);
    };
    // the third record repeats the first one's number
    TestSupport::WriteFile(QDir(dir).filePath(ImportFilterFileName), record(881, u"IMP-881"_s) +
                                                                         record(882, u"IMP-882"_s) +
                                                                         record(883, u"IMP-881"_s));
    const auto run = [&] {
        TImportStammdaten stammdaten;
        TFilterImport import(db, stammdaten);
        import.Start();
        while (import.Step()) {
        }
        return std::pair{import.Imported(), import.Refused()};
    };
    const auto [first, firstRefused] = run();
    EXPECT_EQ(first, 2);
    ASSERT_EQ(firstRefused.size(), 1);
    EXPECT_TRUE(firstRefused[0].contains(u"Importsatz 3 "_s)) << firstRefused[0].toStdString();
    EXPECT_TRUE(firstRefused[0].contains(u"IMP-881"_s)) << firstRefused[0].toStdString();
    const int rows = int(allRows().size());

    const auto [second, secondRefused] = run();
    EXPECT_EQ(second, 0);
    ASSERT_EQ(secondRefused.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(secondRefused[i].contains(u"Importsatz %1 "_s.arg(i + 1)));
        EXPECT_TRUE(secondRefused[i].contains(u"Fremdbelegnummer existiert bereits"_s))
            << secondRefused[i].toStdString();
    }
    EXPECT_EQ(allRows().size(), rows) << "nothing written";

    // checked and transferred: each invoice posted once
    const QList<TRechnungRow> heads = InvoiceRows::Read(db, u"Herkunft = '1' AND LfdNr > :V"_s, 0);
    QList<int> imported;
    for (const TRechnungRow &h : heads) {
        if (h.KopfsatzLfdNr == 0) {
            QString grund;
            EXPECT_TRUE(ValidateRecord(db, h.LfdNr, &grund)) << grund.toStdString();
            imported << h.LfdNr;
        }
    }
    ASSERT_EQ(imported.size(), 2);
    db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Status = '1' WHERE Herkunft = '1'"_s));
    TUebergabeStammdaten stammdaten(*firma);
    TFiBuUebergabe transfer(db, *firma, stammdaten);
    const TUebergabeErgebnis r = transfer.Ausfuehren(fibu);
    EXPECT_EQ(r.Koepfe.size(), 2);
    const QByteArray posted = TestSupport::ReadFile(SchnittstellenDatei(fibu, sdBuchungen));
    EXPECT_GT(posted.count("00000000881"), 0);
    EXPECT_EQ(posted.count("00000000881"), posted.count("00000000882")) << "each once";
    EXPECT_EQ(posted.count("00000000883"), 0);

    // forced in once more with the question off: with it on again, "geprüft" and the
    // transfer refuse every invoice of the file, and nothing is posted twice
    TProgramSettings off = ProgramSettings();
    off.PruefFremdbelegnummer = false;
    SetProgramSettings(off);
    const auto [forced, forcedRefused] = run();
    EXPECT_EQ(forced, 3);
    off.PruefFremdbelegnummer = true;
    SetProgramSettings(off);
    const QList<TRechnungRow> again =
        InvoiceRows::Read(db,
                          u"Herkunft = '1' AND KopfsatzLfdNr = 0 AND Status = '0' AND "
                          u"LfdNr > :V"_s,
                          0);
    ASSERT_EQ(again.size(), 3);
    for (const TRechnungRow &h : again) {
        QString grund;
        EXPECT_FALSE(ValidateRecord(db, h.LfdNr, &grund)) << h.LfdNr;
        EXPECT_TRUE(grund.contains(u"Fremdbelegnummer"_s)) << grund.toStdString();
    }
    db.Execute(MapTableNames(
        u"UPDATE  LMRechnungen SET Status = '1' WHERE Herkunft = '1' AND Status = '0'"_s));
    TFiBuUebergabe twice(db, *firma, stammdaten);
    EXPECT_THROW(twice.Ausfuehren(fibu), Exception);
    EXPECT_EQ(TestSupport::ReadFile(SchnittstellenDatei(fibu, sdBuchungen)), posted)
        << "nothing posted twice";
}

INSTANTIATE_TEST_SUITE_P(Engines, RechzeileRechnerTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
