// The demo is a client the invoice book accepts: every record of every company of both demo
// clients passes every check the program has, each run as the program runs it. The demo is
// made as "./run.sh demo" makes it (both clients' databases, the import file); then, per
// client and company:
// - the proposals of its accounts: a new line captured on each general-ledger account in
//   the line editor is taken with the account's tax key, fixed cost centre (a cost centre
//   of the company, with its name) and quantity unit; each personal account's tax key is in
//   the tax table and its fixed contra account one a line may book;
// - every invoice (the demo's and those the import file brings) but the reversed ones, opened
//   editable in the invoice editor (a transferred one comes back so by "Übergabe
//   rückgängig"): each line confirmed in the line editor, then the save with the head's
//   checks;
// - "geprüft": ValidateRecord of every invoice, reversal copies included;
// - its due date is the one its payment term gives; its keys are of its side of the tax
//   (input tax on incoming invoices, output tax on outgoing ones), as are the proposals of
//   the revenue accounts and customers;
// - the transfer: every invoice of the company, put to "geprüft", transferred in one run.
#include "common/DemoClientCopy.h"
#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uSQL.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/RechZeilenListe.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "invoicebook/uSharedFunc.h"
#include "makedemo/DemoClient.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/CompanySwitch.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"
#include "ui/EditNumeric.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

class DemoClientChecksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::FreshDir(u"demochecks"_s);
        TestSupport::InitSettingsIn(root + u"/settings"_s);
        DemoClient::TOptions options;
        options.PrivateOdbc = false;
        options.WriteSettings = false;
        options.Reports = false;
        QString error;
        ASSERT_TRUE(TestSupport::MakeDemoClient(root + u"/demo"_s, options, &error))
            << error.toStdString();
        TScannerProbe::Instance().SetProbe([] { return QStringList(); });
    }
    void TearDown() override
    {
        CompanyLists().Reset();
        units.Close();
        ResetMorvekBasisInfos();
        ResetCurrentDatasourceType();
    }

    // The client's database, as the program opens it after the log-in.
    void openClient(int mandant)
    {
        CompanyLists().Reset();
        units.Close();
        db.Close();
        db.SetDatabaseName(u"dbMORVEK"_s);
        SuiteDb::OpenSqlite(db, SqliteDatabasePath(DemoClient::ServerDir(root + u"/demo"_s) +
                                                   QString::asprintf("/Mandant%03d", mandant)));
        SetCurrentDatasourceType(dtTransoft);
        UseInvoiceBookTableNames(dtTransoft);
        units = OpenMasterDataUnits(db);
        TProgramSettings settings;
        settings.Vorerfassung = true;
        settings.AlleBuchungsarten = true;
        SetProgramSettings(settings);
        SetCurrentMandant(mandant);
        SetCurrentRights({berStart, berEdit, berChef});
    }

    // "Import" of the demo's import file through the filter library, as the main window
    // runs it.
    void importDemoRecords()
    {
        qputenv("LUMERANT_FILTER_DIR", QFile::encodeName(DemoClient::ImportDir(root + u"/demo"_s)));
        const auto unload = qScopeGuard([] {
            UnloadFilterLibrary();
            qunsetenv("LUMERANT_FILTER_DIR");
        });
        ASSERT_TRUE(LoadFilterLibrary(QDir(QStringLiteral(MORVEK_LUMERANTFILTER_TEST_DIR))
                                          .filePath(u"libLumerantFilter.so"_s)));
        TImportStammdaten stammdaten;
        TFilterImport import(db, stammdaten);
        const int count = import.Start();
        while (import.Step()) {
        }
        EXPECT_GT(count, 0);
        EXPECT_EQ(import.Imported(), count);
        EXPECT_EQ(import.Refused(), QStringList());
        // the demo's records add up and are written at the company's rate
        EXPECT_EQ(import.ToCheck(), QStringList());
        EXPECT_EQ(import.Converted(), QStringList());
    }

    struct THead
    {
        int lfdNr = 0;
        QString beleg;         // "Beleg 310004", as the messages name it
        bool reversal = false; // the negated copy of a reversed invoice (read-only)
        int status = 0;
        int zahlkond = 0, belegDat = 0, valuta = 0, faellig = 0;
    };
    QList<THead> heads(int firma)
    {
        TQuery q(&db);
        q.SQL().Add(u"SELECT LfdNr, Belegnummer, Buchungsschluessel, Status, ZahlkondSchluessel, "
                    u"BelegDat, Valutadatum, FaelligDat FROM  LMRechnungen "
                    u"WHERE KopfsatzLfdNr = 0 AND Firmennummer = :Firma ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"Firma"_s).SetAsInteger(firma);
        q.Open();
        QList<THead> result;
        for (; !q.Eof(); q.Next()) {
            result.append(
                {q.Fields(0).AsInteger(), Format(u"Beleg %.0f"_s, {q.Fields(1).AsFloat()}),
                 NormalizeBuchungsschluessel(q.Fields(2).AsInteger()) < 0,
                 int(ParseIntOrZero(q.Fields(3).AsString())), q.Fields(4).AsInteger(),
                 q.Fields(5).AsInteger(), q.Fields(6).AsInteger(), q.Fields(7).AsInteger()});
        }
        return result;
    }

    // What the responder and the editor's hint recorded, then cleared.
    static QString told(const QString &hint = QString())
    {
        QStringList texts = TestSupport::Responder().Texts();
        if (!hint.isEmpty())
            texts.prepend(hint);
        TestSupport::Responder().Reset();
        return texts.join(u" | "_s);
    }

    // The proposals of the company's accounts. A general-ledger account is typed as the
    // contra account of a stored line of an invoice that books it (incoming, or outgoing for
    // a revenue account) and confirmed: the line editor takes it with its own proposals.
    void checkAccounts(const TFirmenListItem &firma, const QList<THead> &all, QStringList &faults)
    {
        const TCompanyLists &lists = CompanyLists();
        ASSERT_NE(lists.Sachkonten, nullptr);
        const auto invoiceOfKind = [&](int key) {
            TQuery q(&db);
            q.SQL().Add(u"SELECT LfdNr FROM  LMRechnungen WHERE KopfsatzLfdNr = 0 AND "
                        u"Firmennummer = :Firma AND Buchungsschluessel = :Key AND Status = '0' "
                        u"ORDER BY LfdNr DESC"_s);
            MapDataSetTableNames(q);
            q.ParamByName(u"Firma"_s).SetAsInteger(firma.Firmennummer);
            q.ParamByName(u"Key"_s).SetAsInteger(key);
            q.Open();
            return q.Eof() ? -1 : q.Fields(0).AsInteger();
        };
        const int incoming = invoiceOfKind(bsEingangsrechnung);
        const int outgoing = invoiceOfKind(bsAusgangsrechnung);
        ASSERT_GT(incoming, 0);
        ASSERT_GT(outgoing, 0);
        Q_UNUSED(all);
        int captured = 0;
        for (int i = 0; i < lists.Sachkonten->Count(); ++i) {
            const TKontenListItem &konto = *lists.Sachkonten->Items(i);
            // what a line may book today: the checks refuse the others by design
            if (konto.Firmennummer != firma.Firmennummer || konto.WillBeDeleted(Date()) ||
                konto.IsLocked(Date()) || KontoArt(konto.Kontonummer) != 0)
                continue;
            const QString wo = u"Firma %1, Sachkonto %2"_s.arg(firma.Firmennummer)
                                   .arg(KontoToStr(konto.Kontonummer, true));
            TfEditRechnung dlg(db);
            if (!dlg.StartEdit(konto.Kontenart == 4 ? outgoing : incoming, 0, 0, false)) {
                faults << wo + u": die Rechnung öffnet nicht"_s;
                continue;
            }
            dlg.show();
            QApplication::setActiveWindow(&dlg);
            if (!QTest::qWaitForWindowActive(&dlg)) {
                faults << wo + u": der Editor wird nicht aktiv"_s;
                continue;
            }
            TestSupport::Responder().Reset();
            QString result;
            dlg.dblRechAufteilung()->SelectRow(0);
            QTimer::singleShot(0, &dlg, [&] {
                auto *e = dlg.findChild<TfEditRechzeileNeu *>();
                if (!e) {
                    result = u"kein Zeileneditor"_s;
                    return;
                }
                e->edGegenkonto->setFocus();
                TestSupport::typeInto(e->edGegenkonto, KontoToStr(konto.Kontonummer, true));
                QTest::keyClick(e->edGegenkonto, Qt::Key_Return);
                QStringList wrong;
                if (konto.UStSchl != 0 &&
                    Trim(e->edUstSchl->text()) != QString::number(konto.UStSchl))
                    wrong << u"Steuerschlüssel %1 statt %2"_s.arg(e->edUstSchl->text())
                                 .arg(konto.UStSchl);
                if (e->cbUStSchl->isEnabled() && e->cbUStSchl->currentIndex() < 0)
                    wrong << u"Steuerschlüssel „%1“ nicht in der Tabelle"_s.arg(
                        e->edUstSchl->text());
                if (firma.KORE && konto.KostenrechnungSZ && konto.FixKST != 0 &&
                    (e->edKST->text() != KontoToStr(konto.FixKST, firma.KORESatzart) ||
                     e->KSTBez().isEmpty()))
                    wrong << u"feste Kostenstelle „%1“ zeigt „%2“"_s.arg(e->edKST->text(),
                                                                         e->lbKSTCaption->text());
                if (konto.Menge != 0 && (konto.Mengeneinheit.trimmed().isEmpty() ||
                                         e->lbME->text() != konto.Mengeneinheit))
                    wrong << u"Mengeneinheit „%1“"_s.arg(e->lbME->text());
                e->btOKClick();
                if (e->ModalResult() != mrOk) {
                    wrong << u"nicht übernommen: "_s + told(e->Hinweis());
                    e->Done(mrCancel);
                }
                result = wrong.join(u"; "_s);
            });
            dlg.dblRechAufteilungKey_Enter();
            const QString rest = told();
            if (!result.isEmpty() || !rest.isEmpty())
                faults << wo + u": "_s + result + rest;
            ++captured;
            dlg.hide();
        }
        EXPECT_GT(captured, 0) << firma.Firmennummer;

        // the personal accounts' proposals, looked up as the editor takes them
        const TMWSTList *mwst = lists.MWST;
        for (const TKontenList *list : {lists.Kreditoren, lists.Debitoren}) {
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->Count(); ++i) {
                const TKontenListItem &konto = *list->Items(i);
                if (konto.Firmennummer != firma.Firmennummer)
                    continue;
                const QString wo = u"Firma %1, Konto %2"_s.arg(firma.Firmennummer)
                                       .arg(KontoToStr(konto.Kontonummer, true));
                if (konto.UStSchl != 0 && MWSTIndex(mwst, &firma, konto.UStSchl, Date()) < 0)
                    faults << wo + u": Steuerschlüssel %1 fehlt"_s.arg(konto.UStSchl);
                if (konto.FixSachkonto == 0)
                    continue;
                TestSupport::Responder().Reset();
                const TKontenListItem *gk = FindGegenkonto(&firma, konto.FixSachkonto, 0);
                if (!gk || !PruefeGegenkontoSperre(*gk, konto.FixSachkonto, Date()) ||
                    !TestSupport::Responder().Texts().isEmpty())
                    faults << wo + u": festes Gegenkonto "_s +
                                  KontoToStr(konto.FixSachkonto, true) + u' ' + told();
            }
        }
    }

    // Every invoice that can be edited, or edited again once its transfer is undone, opened
    // editable: each line confirmed in the line editor, then saved. A reversed invoice and
    // its negated copy never open for a change (the copy keeps the external voucher number
    // the save would ask about).
    void checkInEditor(const TFirmenListItem &firma, const QList<THead> &all, QStringList &faults)
    {
        for (const THead &h : all) {
            if (h.reversal || h.status == stStorniert)
                continue;
            TfEditRechnung dlg(db);
            TestSupport::Responder().Reset();
            if (!dlg.StartEdit(h.lfdNr, 0, 0, false)) {
                faults << h.beleg + u": öffnet nicht "_s + told();
                continue;
            }
            for (int row = 0; row < dlg.Zeilen().Count(); ++row) {
                QString refused;
                dlg.dblRechAufteilung()->SelectRow(row);
                QTimer::singleShot(0, &dlg, [&] {
                    auto *e = dlg.findChild<TfEditRechzeileNeu *>();
                    if (!e) {
                        refused = u"kein Zeileneditor"_s;
                        return;
                    }
                    e->btOKClick();
                    if (e->ModalResult() != mrOk) {
                        refused = told(e->Hinweis());
                        e->Done(mrCancel);
                    }
                });
                dlg.dblRechAufteilungKey_Enter();
                const QString rest = told();
                if (!refused.isEmpty() || !rest.isEmpty())
                    faults << h.beleg + u", Zeile %1: "_s.arg(row + 1) + refused + rest;
            }
            if (!dlg.btSaveCloseClick())
                faults << h.beleg + u": Speichern abgelehnt: "_s + told(dlg.Hinweis());
            else if (const QString rest = told(); !rest.isEmpty())
                faults << h.beleg + u": "_s + rest;
        }
        Q_UNUSED(firma);
    }

    // "geprüft" and the due date of every invoice.
    void checkValidateAndDueDates(const TFirmenListItem &firma, const QList<THead> &all,
                                  QStringList &faults)
    {
        const TZahlkondList *terms = CompanyLists().Zahlkond;
        ASSERT_NE(terms, nullptr);
        for (const THead &h : all) {
            QString grund;
            if (!ValidateRecord(db, h.lfdNr, &grund))
                faults << u"geprüft: "_s + grund;
            const int index = terms->IndexOf(firma.Firmennummer, h.zahlkond);
            if (index < 0) {
                faults << h.beleg + u": Zahlungskondition %1 fehlt"_s.arg(h.zahlkond);
                continue;
            }
            const TDateTime netto = terms->Items(index)->NettoFaellig(IntDateToDate(h.belegDat),
                                                                      IntDateToDate(h.valuta));
            if (DateToIntDate(netto) != h.faellig)
                faults << h.beleg +
                              u": fällig am %1, die Zahlungskondition %2 gibt %3"_s.arg(h.faellig)
                                  .arg(h.zahlkond)
                                  .arg(DateToIntDate(netto));
        }
    }

    // The side of the tax: a key of the input tax ("Vorsteuer") on an incoming invoice only, one
    // of the output tax ("Umsatzsteuer") on an outgoing one only; the revenue accounts and the
    // customers propose no input tax.
    void checkTaxSides(const TFirmenListItem &firma, QStringList &faults)
    {
        const TMWSTList *mwst = CompanyLists().MWST;
        const auto keyText = [&](int key, TDateTime date) {
            const TMWSTListItem *item = MWSTItem(mwst, MWSTIndex(mwst, &firma, key, date));
            return item ? item->Bezeichnung : QString();
        };
        TQuery q(&db);
        q.SQL().Add(u"SELECT H.Belegnummer, H.Buchungsschluessel, L.UstSchluessel, L.BelegDat "
                    u"FROM  LMRechnungen L, LMRechnungen H WHERE L.KopfsatzLfdNr = H.LfdNr AND "
                    u"H.Firmennummer = :Firma ORDER BY L.LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"Firma"_s).SetAsInteger(firma.Firmennummer);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const int kind = std::abs(NormalizeBuchungsschluessel(q.Fields(1).AsInteger()));
            const int key = q.Fields(2).AsInteger();
            if (key == 0)
                continue;
            const QString text = keyText(key, IntDateToDate(q.Fields(3).AsInteger()));
            const bool outgoing = kind == bsAusgangsrechnung || kind == bsAusgangsgutschrift;
            if (text.contains(outgoing ? u"Vorsteuer"_s : u"Umsatzsteuer"_s))
                faults << Format(u"Beleg %.0f: Steuerschlüssel %d „%s“ auf der falschen Seite"_s,
                                 {q.Fields(0).AsFloat(), key, text});
        }
        const TCompanyLists &lists = CompanyLists();
        for (const TKontenList *list : {lists.Sachkonten, lists.Debitoren}) {
            for (int i = 0; list && i < list->Count(); ++i) {
                const TKontenListItem &konto = *list->Items(i);
                const bool revenue = list == lists.Debitoren || konto.Kontenart == 4;
                if (revenue && konto.UStSchl != 0 &&
                    keyText(konto.UStSchl, Date()).contains(u"Vorsteuer"_s))
                    faults << u"Konto %1 schlägt Vorsteuer vor (Schlüssel %2)"_s
                                  .arg(KontoToStr(konto.Kontonummer, true))
                                  .arg(konto.UStSchl);
            }
        }
    }

    // Every invoice of the company, put to "geprüft", through the transfer in one run.
    void checkTransfer(TFirmenListItem &firma, const QList<THead> &all, QStringList &faults)
    {
        TQuery check(&db);
        check.SQL().Add(u"UPDATE  LMRechnungen SET Status = '1' WHERE Firmennummer = :Firma"_s);
        MapDataSetTableNames(check);
        check.ParamByName(u"Firma"_s).SetAsInteger(firma.Firmennummer);
        check.ExecSQL();
        const QString folder = TestSupport::FreshDir(
            u"demochecks-fibu-%1-%2"_s.arg(CurrentMandant()).arg(firma.Firmennummer));
        TUebergabeStammdaten stammdaten(firma);
        TFiBuUebergabe uebergabe(db, firma, stammdaten);
        uebergabe.Einstellungen = TUebergabeEinstellungen::Aus(ProgramSettings());
        try {
            const TUebergabeErgebnis result = uebergabe.Ausfuehren(folder);
            if (result.Koepfe.size() != all.size())
                faults << u"Übergabe Firma %1: %2 von %3 Rechnungen übergeben"_s
                              .arg(firma.Firmennummer)
                              .arg(result.Koepfe.size())
                              .arg(all.size());
        } catch (const Exception &e) {
            faults << u"Übergabe Firma %1: "_s.arg(firma.Firmennummer) + e.Message();
        }
    }

    QString root;
    TDatabase db;
    TMasterDataUnits units;
};

TEST_F(DemoClientChecksTest, EveryRecordOfBothClientsPassesEveryCheckOfTheProgram)
{
    int invoices = 0;
    for (int mandant : {1, 2}) {
        SCOPED_TRACE(mandant);
        openClient(mandant);
        ASSERT_NE(SwitchToCompany(db, 1), nullptr);
        importDemoRecords();
        ASSERT_NE(GetCompanies(), nullptr);
        ASSERT_EQ(GetCompanies()->Count(), 3);
        QStringList faults;
        for (int c = 0; c < GetCompanies()->Count(); ++c) {
            const int nummer = GetCompanies()->Items(c)->Firmennummer;
            TFirmenListItem *firma = SwitchToCompany(db, nummer);
            ASSERT_NE(firma, nullptr);
            const QList<THead> all = heads(nummer);
            ASSERT_GT(all.size(), 50) << nummer;
            invoices += int(all.size());
            checkAccounts(*firma, all, faults);
            checkInEditor(*firma, all, faults);
            checkValidateAndDueDates(*firma, all, faults);
            checkTaxSides(*firma, faults);
            checkTransfer(*firma, all, faults);
        }
        EXPECT_TRUE(faults.isEmpty())
            << "Mandant " << mandant << ": " << faults.size() << " refused, first:\n"
            << faults.mid(0, 40).join(u"\n"_s).toStdString();
    }
    EXPECT_GT(invoices, 1000);
}

} // namespace
