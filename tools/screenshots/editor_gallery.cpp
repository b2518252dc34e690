// Renders the invoice editor on the demo client's data offscreen into PNG files:
//   editor_gallery <folder> [name ...]
//   editor            a split incoming invoice with the assistant on: normal lines, a line
//                     of a booking template, a line marked for deletion
//   editor-line       the split-line editor laid over a line
//   editor-assistant  the assistant's line editor over the template's line
//   editor-line-hint  the split-line editor refusing an unreadable net amount, its hint at
//                     the field
//   editor-waits      the editor while its save waits for the database, at the save's first
//                     statement
//   editor-stored     a stored outgoing invoice (in a foreign currency where the demo has
//                     one) opened as it is: its accounts with their names, external voucher
//                     and order number
//   editor-line-kst   the split-line editor over a stored line on the cost centre Fertigung,
//                     its number and name as the company's cost accounting has them
//   editor-kst-picker the cost-centre picker that F7 in that line's cost centre opens
//   editor-line-4200  a new line with the contra account 4200 typed and left: its tax key
//                     and its fixed cost centre Verwaltung with their names
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/RechZeilenListe.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufEditRechzeileEasy.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/Database.h"
#include "platform/FormatSettings.h"
#include "platform/PlatformHooks.h"
#include "screenshots/GalleryFrame.h"
#include "screenshots/GalleryKeys.h"
#include "ui/DatabaseWaitDisplay.h"
#include "ui/EditNumeric.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <cstdio>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

bool saveImage(const QImage &image, const QString &folder, const QString &name)
{
    const QString file = QDir(folder).filePath(name + u".png"_s);
    if (!image.save(file)) {
        std::fprintf(stderr, "%s: kann nicht geschrieben werden\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// An incoming invoice of company 1 with three lines.
int pickInvoice(TDatabase &db)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT H.LfdNr FROM  LMRechnungen H WHERE H.Firmennummer = 1 AND "
                u"H.KopfsatzLfdNr = 0 AND H.Buchungsschluessel = 4 AND H.Status = '0' AND "
                u"(SELECT count(*) FROM  LMRechnungen L WHERE L.KopfsatzLfdNr = H.LfdNr) = 3 "
                u"ORDER BY H.LfdNr"_s);
    MapDataSetTableNames(q);
    q.Open();
    return q.Eof() ? -1 : q.Fields(0).AsInteger();
}

// An outgoing invoice of company 1 with two lines or more (and its external voucher and
// order number), one in a foreign currency when there is one.
int pickStoredInvoice(TDatabase &db)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT H.LfdNr FROM  LMRechnungen H WHERE H.Firmennummer = 1 AND "
                u"H.KopfsatzLfdNr = 0 AND H.Buchungsschluessel = 3 AND H.Status = '0' AND "
                u"(SELECT count(*) FROM  LMRechnungen L WHERE L.KopfsatzLfdNr = H.LfdNr) >= 2 "
                u"ORDER BY CASE WHEN H.Waehrung = 'EUR' THEN 1 ELSE 0 END, H.LfdNr"_s);
    MapDataSetTableNames(q);
    q.Open();
    return q.Eof() ? -1 : q.Fields(0).AsInteger();
}

// A stored line of an incoming invoice of company 1 on the cost centre, and its invoice.
struct TStoredLine
{
    int head = -1, line = -1;
};
TStoredLine pickLineOn(TDatabase &db, int kst)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT L.KopfsatzLfdNr, L.LfdNr FROM  LMRechnungen L, LMRechnungen H WHERE "
                u"L.KopfsatzLfdNr = H.LfdNr AND L.KST = :KST AND H.Firmennummer = 1 AND "
                u"H.Buchungsschluessel = 4 AND H.Status = '0' ORDER BY L.LfdNr"_s);
    MapDataSetTableNames(q);
    q.ParamByName(u"KST"_s).SetAsInteger(kst);
    q.Open();
    return q.Eof() ? TStoredLine{} : TStoredLine{q.Fields(0).AsInteger(), q.Fields(1).AsInteger()};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: editor_gallery <Ordner> [Name ...]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    QDir().mkpath(out);
    SetFormatSettings(TFormatSettings::German());

    QTemporaryDir temp;
    TRegistrySetup setup;
    setup.ProgramName = u"Lumerant"_s;
    setup.ProgramDir = temp.path();
    setup.ConfigDir = temp.path();
    setup.AppDataDir = temp.path();
    InitRegistry(setup);

    SuiteDb::TSuiteDatabase builder;
    DemoClient::MakeDemoMasterData(builder);
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, temp.filePath(u"Kardo.db"_s));
    builder.Build(db, dtTransoft);
    DemoClient::AddDemoInvoices(db, dtTransoft, builder, {{1, 120}});
    SetCurrentDatasourceType(dtTransoft);
    SetCurrentMandant(1);
    SetCurrentRights({berStart, berEdit, berChef});
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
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

    TFirmenListItem *firma = GetCompanies()->ItemOf(1);
    if (!firma) {
        std::fprintf(stderr, "Firma 1 fehlt\n");
        return 1;
    }
    TCompanyLoadSettings load;
    load.Vorerfassung = true;
    load.AlleBuchungsarten = true;
    const TCompanyStep step = [](const QString &, const QString &) {};
    LoadCompanyMasterData(*firma, db, load, step, {});
    LoadAssignmentTexts(1, db, step);
    LoadOtherDesignations(1, db, step);
    const int lfdNr = pickInvoice(db);
    if (lfdNr < 0) {
        std::fprintf(stderr, "keine Rechnung mit drei Zeilen\n");
        return 1;
    }

    bool ok = true;
    const auto want = [&](const QString &name) {
        return wanted.isEmpty() || wanted.contains(name);
    };
    if (want(u"editor-stored"_s) || want(u"editor-stored-line"_s)) {
        const int stored = pickStoredInvoice(db);
        if (stored < 0) {
            std::fprintf(stderr, "editor-stored: keine Ausgangsrechnung mit zwei Zeilen\n");
            ok = false;
        } else {
            EditRechnung(db, 1, stored, false, nullptr, nullptr, [&](TfEditRechnung &dlg) {
                QTimer::singleShot(0, &dlg, [&] {
                    QApplication::processEvents();
                    if (want(u"editor-stored"_s))
                        ok = saveImage(withFrame(&dlg, dlg.grab().toImage()), out,
                                       u"editor-stored"_s) &&
                             ok;
                    if (want(u"editor-stored-line"_s)) {
                        // its first line in the line editor, as stored (its revenue account
                        // proposes another key)
                        dlg.findChild<QToolButton *>(u"sbAssistent"_s)->setChecked(false);
                        dlg.dblRechAufteilung()->SelectRow(0);
                        QTimer::singleShot(0, &dlg, [&] {
                            QApplication::processEvents();
                            ok = saveImage(withFrame(&dlg, dlg.grab().toImage()), out,
                                           u"editor-stored-line"_s) &&
                                 ok;
                            if (auto *e = dlg.findChild<TRechzeileInPlace *>())
                                e->Done(2);
                        });
                        dlg.dblRechAufteilungKey_Enter();
                    }
                    // nothing was changed: closing asks nothing
                    dlg.reject();
                });
            });
        }
    }
    if (want(u"editor-waits"_s)) {
        // saved as it stands, in a company without branches to choose
        const bool filialen = std::exchange(firma->Filiallogik, false);
        EditRechnung(db, 1, lfdNr, false, nullptr, nullptr, [&](TfEditRechnung &dlg) {
            QTimer::singleShot(0, &dlg, [&] {
                QApplication::processEvents();
                // grabbed from the trace of the save's first statement, when the strip is up
                // and the driver has the thread
                bool grabbed = false;
                Platform::SetTraceHandler([&](int kind, const QString &, const QString &) {
                    const auto *strip = dlg.findChild<QLabel *>(TDatabaseWaitDisplay::StripName());
                    if (grabbed || (kind != 6 && kind != 7) || !strip || !strip->isVisible())
                        return;
                    grabbed = true;
                    ok = saveImage(withFrame(&dlg, dlg.grab().toImage()), out, u"editor-waits"_s) &&
                         ok;
                });
                const bool saved = dlg.btSaveCloseClick();
                Platform::SetTraceHandler({});
                if (!grabbed)
                    std::fprintf(stderr, "editor-waits: das Speichern hat nicht gewartet\n");
                ok = grabbed && ok;
                if (saved)
                    dlg.accept(); // as the button closes a saved invoice
                else
                    dlg.done(QDialog::Accepted); // nothing to discard
            });
        });
        firma->Filiallogik = filialen;
    }
    if (want(u"editor-line-kst"_s) || want(u"editor-kst-picker"_s) || want(u"editor-line-4200"_s)) {
        // Fertigung: cost centre 2000 of kind 1
        const TStoredLine stored = pickLineOn(db, 20001);
        if (stored.head < 0) {
            std::fprintf(stderr, "editor-line-kst: keine Zeile auf der Kostenstelle 20001\n");
            ok = false;
        } else {
            EditRechnung(db, 1, stored.head, false, nullptr, nullptr, [&](TfEditRechnung &dlg) {
                QTimer::singleShot(0, &dlg, [&] {
                    QApplication::setActiveWindow(&dlg);
                    int row = 0;
                    for (int i = 0; i < dlg.Zeilen().Count(); ++i) {
                        if (dlg.Zeilen().Zeile(i).LfdNr == stored.line)
                            row = i;
                    }
                    dlg.dblRechAufteilung()->SelectRow(row);
                    QTimer::singleShot(0, &dlg, [&] {
                        auto *e = dlg.findChild<TfEditRechzeileNeu *>();
                        if (!e) {
                            ok = false;
                            return;
                        }
                        QApplication::processEvents();
                        if (want(u"editor-line-kst"_s))
                            ok = saveImage(withFrame(&dlg, dlg.grab().toImage()), out,
                                           u"editor-line-kst"_s) &&
                                 ok;
                        if (want(u"editor-kst-picker"_s)) {
                            QTimer::singleShot(0, &dlg, [&] {
                                auto *picker =
                                    qobject_cast<QDialog *>(QApplication::activeModalWidget());
                                if (!picker || picker == &dlg) {
                                    std::fprintf(stderr, "editor-kst-picker: keine Auswahl\n");
                                    ok = false;
                                    return;
                                }
                                QApplication::processEvents();
                                ok = saveImage(withFrame(picker, picker->grab().toImage()), out,
                                               u"editor-kst-picker"_s) &&
                                     ok;
                                picker->reject();
                            });
                            e->edKST->setFocus();
                            GalleryKey(e->edKST, Qt::Key_F7);
                        }
                        e->Done(2);
                    });
                    dlg.dblRechAufteilungKey_Enter();
                    if (want(u"editor-line-4200"_s)) {
                        QTimer::singleShot(0, &dlg, [&] {
                            auto *e = dlg.findChild<TfEditRechzeileNeu *>();
                            if (!e) {
                                ok = false;
                                return;
                            }
                            // the keys go to the active window (the picker had it)
                            QApplication::setActiveWindow(&dlg);
                            e->edGegenkonto->setFocus();
                            GalleryType(e->edGegenkonto, u"42000"_s);
                            GalleryKey(e->edGegenkonto, Qt::Key_Return);
                            QApplication::processEvents();
                            ok = saveImage(withFrame(&dlg, dlg.grab().toImage()), out,
                                           u"editor-line-4200"_s) &&
                                 ok;
                            e->Done(2);
                        });
                        dlg.dblRechAufteilungKey_Insert();
                    }
                    // closed without the question before discarding: nothing was kept
                    dlg.done(QDialog::Accepted);
                });
            });
        }
    }
    EditRechnung(db, 1, lfdNr, false, nullptr, nullptr, [&](TfEditRechnung &dlg) {
        // the assistant on, the second line booked by the template "Miete", the third deleted
        dlg.findChild<QToolButton *>(u"sbAssistent"_s)->setChecked(true);
        TRechZeilenModel &zeilen = dlg.Zeilen();
        int miete = -1;
        for (int i = 0; i < GespBuchungList().Count(); ++i) {
            if (GespBuchungList().Items(i)->Bezeichnung == u"Miete"_s)
                miete = i;
        }
        if (miete >= 0 && zeilen.Count() >= 3) {
            const TGespBuchungListItem &t = *GespBuchungList().Items(miete);
            TRechZeile z = zeilen.Zeile(1);
            z.UStSchl = QString::number(t.UStSchl);
            z.Gegenkonto = KontoToStr(t.Gegenkonto, true);
            z.KST = QString::number(t.KST);
            z.KTR.clear();
            z.Text = t.Buchungstext;
            zeilen.Setzen(1, z);
            dlg.dblRechAufteilungAfterPreload(true);
            zeilen.LoeschenUmschalten(2);
        }
        QTimer::singleShot(0, &dlg, [&] {
            dlg.dblRechAufteilung()->setFocus();
            dlg.dblRechAufteilung()->SelectRow(0);
            QApplication::processEvents();
            if (want(u"editor"_s))
                ok = saveImage(withFrame(&dlg, dlg.grab().toImage()), out, u"editor"_s) && ok;
            // the line editors grabbed while they are open
            const auto grabEditor = [&](const QString &name, int row, bool assistant) {
                dlg.findChild<QToolButton *>(u"sbAssistent"_s)->setChecked(assistant);
                dlg.dblRechAufteilung()->SelectRow(row);
                QTimer::singleShot(0, &dlg, [&] {
                    QApplication::processEvents();
                    ok = saveImage(withFrame(&dlg, dlg.grab().toImage()), out, name) && ok;
                    if (auto *e = dlg.findChild<TRechzeileInPlace *>())
                        e->Done(2);
                });
                dlg.dblRechAufteilungKey_Enter();
            };
            if (want(u"editor-line"_s))
                grabEditor(u"editor-line"_s, 0, false);
            if (want(u"editor-assistant"_s))
                grabEditor(u"editor-assistant"_s, 1, true);
            if (want(u"editor-line-hint"_s)) {
                dlg.findChild<QToolButton *>(u"sbAssistent"_s)->setChecked(false);
                dlg.dblRechAufteilung()->SelectRow(0);
                QTimer::singleShot(0, &dlg, [&] {
                    auto *e = dlg.findChild<TfEditRechzeileNeu *>();
                    if (!e) {
                        ok = false;
                        return;
                    }
                    e->edNetto->setFocus();
                    e->edNetto->setText(u"zwölf"_s);
                    e->edNettoExit();
                    QApplication::processEvents();
                    QImage image = dlg.grab().toImage();
                    // the hint is a tool tip, a window of its own
                    QPainter p(&image);
                    for (QWidget *w : QApplication::topLevelWidgets()) {
                        if (w->isVisible() && w->inherits("QTipLabel"))
                            p.drawImage(w->mapToGlobal(QPoint()) - dlg.mapToGlobal(QPoint()),
                                        w->grab().toImage());
                    }
                    p.end();
                    ok = saveImage(withFrame(&dlg, image), out, u"editor-line-hint"_s) && ok;
                    e->Done(2);
                });
                dlg.dblRechAufteilungKey_Enter();
            }
            // closed without the question before discarding: the changes were for the pictures
            dlg.done(QDialog::Accepted);
        });
    });
    return ok ? 0 : 1;
}
