// The whole road of an invoice through the real windows, offscreen, on both engines: the
// main window's "new invoice", the head and three split lines typed in the editor, the
// save, the check, the transfer to the accounting with its questions, the records in the
// interface file read back field by field at their fixed positions, and the undo of the
// transfer, after which the same invoice goes to the accounting once more.
#include "invoicebook/forms/uMain.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/DBListViewPreload.h"
#include "ui/EditNumeric.h"

#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;

// One posting record of XXSEQINP as the accounting reads it: the fields at their fixed
// positions (offset, width), taken apart here without the program's own field table.
struct TRoadPosting
{
    QByteArray belegnummer; // 68, 11
    QByteArray konto;       // 40, 8
    QByteArray gegenkonto;  // 49, 8
    char sollHaben = 0;     // 113
    QByteArray betrag;      // 115, 15
    QByteArray steuer;      // 130, 15
    QByteArray steuerSchl;  // 160, 3
};

TRoadPosting roadPosting(const QByteArray &r)
{
    TRoadPosting p;
    p.belegnummer = r.mid(68, 11);
    p.konto = r.mid(40, 8);
    p.gegenkonto = r.mid(49, 8);
    p.sollHaben = r.at(113);
    p.betrag = r.mid(115, 15);
    p.steuer = r.mid(130, 15).trimmed();
    p.steuerSchl = r.mid(160, 3);
    return p;
}

// The file's lines of 632 characters, each ended by CR LF.
QList<QByteArray> roadRecords(const QByteArray &content)
{
    QList<QByteArray> records;
    for (qsizetype at = 0; at < content.size(); at += 634) {
        const QByteArray record = content.mid(at, 634);
        EXPECT_EQ(record.size(), 634) << "record " << records.size();
        EXPECT_TRUE(record.endsWith("\r\n")) << "record " << records.size();
        records << record.left(632);
    }
    return records;
}

class CaptureRoadTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"captureroad"_s));
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        units = OpenMasterDataUnits(db);
        settings.Vorerfassung = true;
        settings.OPVerfolgung = true;
        settings.AlleBuchungsarten = true;
        settings.MeldungenAnzeigen = true;
        SetProgramSettings(settings);
        SetCurrentMandant(1);
        SetCurrentRights({berStart, berEdit, berChef});
        TScannerProbe::Instance().SetProbe([] { return QStringList(); });
        // the client keeps its interface files in a folder of its own
        dir = TestSupport::FreshDir(u"captureroad-fibu"_s);
        auto client = std::make_unique<TMandantenListItem>();
        client->Nummer = 1;
        client->Pfad = dir;
        MandantenList().Add(std::move(client));
    }
    void TearDown() override
    {
        window.reset();
        units.Close();
        ResetMorvekBasisInfos();
        ResetCurrentDatasourceType();
    }

    int rowOf(int lfdNr) const
    {
        TDBListViewPreload *v = window->dblVorerfasste();
        for (int r = 0; r < v->ItemsCount(); ++r) {
            if (v->RowData(r) == lfdNr)
                return r;
        }
        return -1;
    }
    void select(int lfdNr)
    {
        TDBListViewPreload *v = window->dblVorerfasste();
        v->ClearSelection();
        const int r = rowOf(lfdNr);
        ASSERT_GE(r, 0) << lfdNr;
        v->SetRowSelected(r, true);
    }
    void historie(bool on)
    {
        QToolButton *hist = child<QToolButton>(window.get(), u"sbHist"_s);
        if (hist->isChecked() != on)
            hist->click();
    }
    // A creditor of company 1, neither sundry nor locked, without a contra account or tax
    // key of its own that the lines would propose.
    static const TKontenListItem *normalKreditor()
    {
        for (int i = 0; CompanyLists().Kreditoren && i < CompanyLists().Kreditoren->Count(); ++i) {
            const TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
            if (k->Firmennummer == 1 && k->Kontenart != 2 && !k->IsLocked(Now()) &&
                k->FixSachkonto == 0 && k->UStSchl == 0)
                return k;
        }
        return nullptr;
    }

    // A cost centre the line editor takes for company 1 (the contra account 4930 keeps
    // cost accounting: a line without a cost object is incomplete and is not checked).
    static QString kostenstelle()
    {
        const TFirmenListItem *firma = GetCompanies()->ItemOf(1);
        for (int i = 0; i < KSTListe().Count(); ++i) {
            const TKSTListItem *k = KSTListe().Items(i);
            if (FindKSTItem(firma, k->KST, (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4)) == k)
                return KontoToStr(k->KST, firma->KORESatzart);
        }
        return QString();
    }

    // The cost centre typed into the line's field, which the contra account opened.
    static void typeKST(TfEditRechzeileNeu *e, const QString &kst)
    {
        if (!e->edKST->isEnabled()) {
            e->edGegenkonto->setFocus();
            QTest::keyClick(e->edGegenkonto, Qt::Key_Return);
        }
        ASSERT_TRUE(e->edKST->isEnabled()) << "the contra account asks for no cost object";
        e->edKST->setFocus();
        TestSupport::typeInto(e->edKST, kst);
    }

    // The editor the main window opened: the head typed key by key, three lines entered in
    // place (net 100 at the proposed key on 4930 with a cost centre; gross 59,50 as "59,5B";
    // the rest as proposed), then "Speichern".
    void captureInvoice(const TKontenListItem *kreditor, int zk, int &lines)
    {
        const QString kst = kostenstelle();
        ASSERT_FALSE(kst.isEmpty()) << "no cost centre for company 1";
        auto *dlg = qobject_cast<TfEditRechnung *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr) << "the main window opened no editor";
        TfEditRechnung &d = *dlg;
        QApplication::setActiveWindow(&d);
        using TestSupport::leave;
        using TestSupport::typeInto;
        const auto line = [&d, &lines](const std::function<void(TfEditRechzeileNeu *)> &keys) {
            QTimer::singleShot(0, &d, [&d, &lines, keys] {
                auto *editor = d.findChild<TfEditRechzeileNeu *>();
                ASSERT_NE(editor, nullptr);
                ++lines;
                keys(editor);
            });
        };
        typeInto(&d, u"edBelegNr"_s, u"880123"_s);
        leave(&d, u"edBelegNr"_s);
        typeInto(&d, u"edBelegDat"_s, u"14.05.2024"_s);
        leave(&d, u"edBelegDat"_s);
        typeInto(&d, u"edBuchPer"_s, u"5"_s);
        leave(&d, u"edBuchPer"_s);
        typeInto(&d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        leave(&d, u"edKonto"_s);
        EXPECT_EQ(child<QLabel>(&d, u"lbKonto"_s)->text(), kreditor->Bezeichnung);
        typeInto(&d, u"edBruttoNum"_s, u"300"_s);
        leave(&d, u"edBruttoNum"_s);
        typeInto(&d, u"edZK"_s, QString::number(zk));
        leave(&d, u"edZK"_s);
        line([&, kst](TfEditRechzeileNeu *e) {
            e->edNetto->setFocus();
            typeInto(e->edNetto, u"100"_s);
            QTest::keyClick(e->edNetto, Qt::Key_Return);
            QTest::keyClick(e->edSteuer, Qt::Key_Return);
            typeInto(e->edGegenkonto, u"49300"_s);
            QTest::keyClick(e->edGegenkonto, Qt::Key_Return);
            typeKST(e, kst);
            QTest::keyClick(e->edKST, Qt::Key_F3);
            line([&, kst](TfEditRechzeileNeu *e2) {
                e2->edNetto->setFocus();
                typeInto(e2->edNetto, u"59,5B"_s);
                if (e2->edKST->text().isEmpty() || !e2->edKST->isEnabled())
                    typeKST(e2, kst);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
                line([&, kst](TfEditRechzeileNeu *e3) {
                    if (e3->edKST->text().isEmpty() || !e3->edKST->isEnabled())
                        typeKST(e3, kst);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
                });
            });
        });
        TestSupport::click(&d, u"btInsert"_s);
        EXPECT_EQ(d.Zeilen().Count(), 3);
        for (int i = 0; i < d.Zeilen().Count(); ++i)
            EXPECT_EQ(d.Zeilen().Zeile(i).KST, kst) << "line " << i;
        TestSupport::click(&d, u"btSaveClose"_s);
        if (d.isVisible()) {
            ADD_FAILURE() << "the save was refused: "
                          << TestSupport::Responder().Texts().join(u'|').toStdString();
            d.reject();
        }
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TMasterDataUnits units;
    TProgramSettings settings;
    std::unique_ptr<TfMain> window;
    QString dir;
};

TEST_P(CaptureRoadTest, AnInvoiceGoesFromTheKeyboardToTheAccountingAndBack)
{
    // only this invoice is to be transferred; company 1 keeps branches but has none
    db.Execute(
        MapTableNames(u"UPDATE  LMRechnungen SET Status = '0' WHERE Status IN ('1', '2')"_s));
    GetCompanies()->ItemOf(1)->Filiallogik = false;
    window = std::make_unique<TfMain>(db);
    window->SetCurrentFirma(GetCompanies()->ItemOf(1));
    window->AdjustToCompany();
    TfMain &w = *window;
    w.show();
    const TKontenListItem *kreditor = normalKreditor();
    ASSERT_NE(kreditor, nullptr);
    ASSERT_NE(CompanyLists().Zahlkond, nullptr);
    const int zk = CompanyLists().Zahlkond->Items(0)->Schluessel;
    const int head = GetNextLfdNr(db);

    // 1. new invoice, typed and saved
    int lines = 0;
    TestSupport::Responder().Reset();
    QTimer::singleShot(0, &w, [&] { captureInvoice(kreditor, zk, lines); });
    child<QToolButton>(&w, u"tbInsert"_s)->click();
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
    ASSERT_GE(rowOf(head), 0) << "the saved invoice is in the list";

    // 2. checked from the main window
    select(head);
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrYes};
    child<QToolButton>(&w, u"tbCheckedVorerfasste"_s)->click();
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Wollen Sie die markierten Rechnungen als geprüft kennzeichnen?"_s});
    EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"1"_s, u"1"_s, u"1"_s, u"1"_s}));

    // 3. transferred
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrYes, mrOk};
    child<QToolButton>(&w, u"sbToFibu"_s)->click();
    const int uebergabeNr = InvoiceRows::Row(db, head).UebergabeNr;
    ASSERT_GT(uebergabeNr, 0) << TestSupport::Responder().Texts().join(u'\n').toStdString();
    EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"3"_s, u"3"_s, u"3"_s, u"3"_s}));
    EXPECT_EQ(rowOf(head), -1) << "a transferred invoice leaves the current list";

    const QString bookings = SchnittstellenDatei(UebergabeVerzeichnis(1), sdBuchungen);
    const QByteArray afterRun = TestSupport::ReadFile(bookings);
    const QList<QByteArray> records = roadRecords(afterRun);
    // the personal account's posting of the gross with the invoice's tax, then one posting
    // per line on its contra account with its net amount against the personal account
    ASSERT_EQ(records.size(), 4) << afterRun.toStdString();
    const QByteArray kreditorNr =
        QByteArray::number(kreditor->Kontonummer % 100000000).rightJustified(8, '0');
    const TRoadPosting expected[] = {
        {"00000880123", kreditorNr, "        ", '2', "00000000300,00-", "00000000047,90+", "001"},
        {"00000880123", "00004930", kreditorNr, '1', "00000000100,00+", "", "001"},
        {"00000880123", "00004930", kreditorNr, '1', "00000000050,00+", "", "001"},
        {"00000880123", "00004930", kreditorNr, '1', "00000000102,10+", "", "001"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TRoadPosting p = roadPosting(records[i]);
        EXPECT_EQ(p.belegnummer, expected[i].belegnummer);
        EXPECT_EQ(p.konto, expected[i].konto);
        EXPECT_EQ(p.gegenkonto, expected[i].gegenkonto);
        EXPECT_EQ(p.sollHaben, expected[i].sollHaben);
        EXPECT_EQ(p.betrag, expected[i].betrag);
        EXPECT_EQ(p.steuer, expected[i].steuer);
        EXPECT_EQ(p.steuerSchl, expected[i].steuerSchl);
    }
    // nothing else to post: no tax split (one tax key), no one-time address
    for (TSchnittstelle other : {sdSteueraufteilung, sdAnschriften}) {
        const QByteArray content =
            TestSupport::ReadFile(SchnittstellenDatei(UebergabeVerzeichnis(1), other));
        EXPECT_TRUE(content.isEmpty() || content == "<missing>") << int(other);
    }

    // 4. undone from the history: the rows are back to be transferred again; the files keep
    // what the accounting may have read already, and the question says so
    historie(true);
    select(head);
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrYes};
    w.mUndoFibuTransferClick();
    const QStringList undo = TestSupport::Responder().Texts();
    ASSERT_EQ(undo.size(), 1);
    EXPECT_TRUE(undo[0].startsWith(u"Wollen Sie die Übergabe Nummer ["_s +
                                   QString::number(uebergabeNr) +
                                   u"] rückgängig machen?\r\n\r\nDie Schnittstellendatei ["_s +
                                   bookings + u"] enthält noch 4 Buchungssätze dieser Übergabe."_s))
        << undo[0].toStdString();
    EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"2"_s, u"2"_s, u"2"_s, u"2"_s}));
    EXPECT_EQ(InvoiceRows::Row(db, head).UebergabeNr, 0);
    EXPECT_EQ(TestSupport::ReadFile(bookings), afterRun);
    historie(false);
    ASSERT_GE(rowOf(head), 0) << "back in the current list";

    // 5. the next run takes it again: the same postings once more behind the first run's
    TestSupport::Responder().Reset();
    TestSupport::Responder().answers = {mrYes, mrYes, mrOk};
    child<QToolButton>(&w, u"sbToFibu"_s)->click();
    EXPECT_GT(InvoiceRows::Row(db, head).UebergabeNr, 0);
    // appended knowing that they are there already
    const QStringList asked = TestSupport::Responder().Texts();
    ASSERT_GE(asked.size(), 2);
    EXPECT_TRUE(asked[1].contains(u"\r\n\r\nSie enthält noch 4 Buchungssätze aus der Übergabe "
                                  u"Nummer [%1]."_s.arg(uebergabeNr)))
        << asked[1].toStdString();
    const QList<QByteArray> again = roadRecords(TestSupport::ReadFile(bookings));
    ASSERT_EQ(again.size(), 8);
    EXPECT_EQ(TestSupport::ReadFile(bookings).left(afterRun.size()), afterRun);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TRoadPosting first = roadPosting(records[i]);
        const TRoadPosting second = roadPosting(again[4 + i]);
        EXPECT_EQ(second.belegnummer, first.belegnummer);
        EXPECT_EQ(second.konto, first.konto);
        EXPECT_EQ(second.gegenkonto, first.gegenkonto);
        EXPECT_EQ(second.betrag, first.betrag);
        EXPECT_EQ(second.steuer, first.steuer);
        EXPECT_EQ(second.sollHaben, first.sollHaben);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CaptureRoadTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
