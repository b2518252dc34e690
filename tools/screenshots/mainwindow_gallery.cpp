// Renders the invoice book's main window on the demo client's data offscreen into PNG
// files:  mainwindow_gallery <folder> [name ...]
//   main         both lists of company 1 with their sums
//   main-remark  the remark window over the invoice list
//   main-search  the search dialog at its button
//   main-restart both lists after the window was closed and opened again on its settings
//   main-menu    the context menu of the invoice list (Shift+F10 on a selected row)
//   main-popup-openitems  the context menu of the open-item list on two marked items
//   main-popup-nothing    the context menu of the invoice list with nothing marked
//   main-popup-history    the context menu in the history on one marked invoice
//   main-handon  the hand-on dialog at its button
//   main-history the history view with its commands
//   main-failed  a reload on a damaged database file: empty lists and sums, one message
//   main-export  the data export dialog over the main window
//   main-export-refused  the export dialog refusing an impossible date, with its message
//   main-templates the booking-template editor on the company's templates
//   main-file-dialog the program's save dialog as an export opens it (Qt's own, German)
//   main-scan    the document scan window without a stored image
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/SearchOptions.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/forms/ufBemerkung.h"
#include "invoicebook/forms/ufBuchungenMerken.h"
#include "invoicebook/forms/ufExport.h"
#include "invoicebook/forms/ufHandOn.h"
#include "invoicebook/forms/ufScanDocument.h"
#include "invoicebook/forms/ufSearchDlg.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "screenshots/GalleryFrame.h"
#include "ui/DBListViewPreload.h"
#include "ui/QtServices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A message as the program's message box draws it: handed to shot, answered OK.
class TPictured : public TForwardingResponder
{
public:
    std::function<void(const QString &)> shot;
    int Message(const QString &text, TMsgDlgType, TMsgDlgButtons, const QString &) override
    {
        shot(text);
        return mrOk;
    }
};

// The window's picture with the given child windows drawn where they stand.
QImage composite(QWidget *window, const QList<QWidget *> &above)
{
    QImage image = window->grab().toImage();
    QPainter p(&image);
    for (QWidget *w : above) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        QImage content = w->grab().toImage();
        if (w->windowType() == Qt::Popup) {
            // a menu has no title bar
            p.drawImage(at, content);
            continue;
        }
        p.drawImage(at - QPoint(0, w->windowFlags() & Qt::FramelessWindowHint ? 0 : 26),
                    withFrame(w, content));
    }
    p.end();
    return withFrame(window, image);
}

bool save(const QImage &image, const QString &folder, const QString &name)
{
    const QString file = QDir(folder).filePath(name + u".png"_s);
    if (!image.save(file)) {
        std::fprintf(stderr, "%s: kann nicht geschrieben werden\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: mainwindow_gallery <Ordner> [Name ...]\n");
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

    // the demo client's database
    SuiteDb::TSuiteDatabase builder;
    DemoClient::MakeDemoMasterData(builder);
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, temp.filePath(u"Kardo.db"_s));
    builder.Build(db, dtTransoft);
    DemoClient::AddDemoInvoices(db, dtTransoft, builder, DemoClient::DemoInvoiceCounts());
    SetCurrentDatasourceType(dtTransoft);
    SetCurrentMandant(1);
    SetCurrentDatasourceName(u"LumerantDemo"_s);
    SetCurrentRights({berStart, berEdit, berChef});
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    const TMasterDataUnits units = OpenMasterDataUnits(db);
    TProgramSettings settings;
    settings.Vorerfassung = true;
    settings.OPVerfolgung = true;
    settings.AlleBuchungsarten = true; // as the demo client: debtors too
    SetProgramSettings(settings);
    // a search history as a user would have one
    SetHKLocalText(u"Search Options"_s, u"__Search00"_s, u"Schröder"_s);
    SetHKLocalText(u"Search Options"_s, u"__Search01"_s, u"1.190,00"_s);
    SetHKLocalText(u"Search Options"_s, u"__Search02"_s, u"Wartung"_s);

    // the messages of the window are recorded and drawn as the message box shows them
    TRecordingResponder messages;
    SetDialogResponder(&messages);

    // a first start stores its view when it closes; the window shown is the next start's
    {
        TfMain first(db);
        first.resize(1280, 760);
        first.show();
        first.SetCurrentFirma(GetCompanies()->ItemOf(1));
        first.AdjustToCompany();
        first.dblVorerfasste()->SetSortColumn(1);
        first.dblRech()->SetSortColumn(1);
        first.close();
    }
    TfMain window(db);
    window.resize(1280, 760);
    window.SetCurrentFirma(GetCompanies()->ItemOf(1));
    window.AdjustToCompany();
    window.show();
    QApplication::processEvents();
    TDBListViewPreload *list = window.dblVorerfasste();

    bool ok = true;
    const auto want = [&](const QString &name) {
        return wanted.isEmpty() || wanted.contains(name);
    };
    if (want(u"main"_s)) {
        list->SetFocusedRow(2);
        list->SetRowSelected(2, true);
        QApplication::processEvents();
        ok = save(composite(&window, {}), out, u"main"_s) && ok;
    }
    if (want(u"main-remark"_s)) {
        int row = 0;
        for (int r = 0; r < list->ItemsCount(); ++r) {
            if (list->Item(r)->StateIndex() == 1) {
                row = r;
                break;
            }
        }
        list->ClearSelection();
        list->SetFocusedRow(row);
        list->SetRowSelected(row, true);
        window.findChild<QToolButton *>(u"sbBemerkung"_s)->click();
        QApplication::processEvents();
        ok = save(composite(&window, {window.fBemerkung()}), out, u"main-remark"_s) && ok;
        window.fBemerkung()->close();
    }
    if (want(u"main-search"_s)) {
        QToolButton *find = window.findChild<QToolButton *>(u"sbFind"_s);
        TfSearchDlg dlg(&window, find->mapToGlobal(QPoint(0, find->height())));
        dlg.show();
        QApplication::processEvents();
        ok = save(composite(&window, {&dlg}), out, u"main-search"_s) && ok;
    }
    if (want(u"main-restart"_s)) {
        list->ClearSelection();
        list->SetFocusedRow(0);
        QApplication::processEvents();
        ok = save(composite(&window, {}), out, u"main-restart"_s) && ok;
    }
    if (want(u"main-menu"_s)) {
        list->ClearSelection();
        list->setFocus();
        list->SetFocusedRow(3);
        list->SetRowSelected(3, true);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
        QApplication::sendEvent(list, &press);
        QApplication::processEvents();
        QWidget *menu = QApplication::activePopupWidget();
        ok = save(composite(&window, menu ? QList<QWidget *>{menu} : QList<QWidget *>{}), out,
                  u"main-menu"_s) &&
             menu && ok;
        if (menu)
            menu->close();
    }
    // Shift+F10 on the list; the picture with the menu that opened
    const auto popupShot = [&](TDBListViewPreload *on, const QString &name) {
        on->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
        QApplication::sendEvent(on, &press);
        QApplication::processEvents();
        QWidget *menu = QApplication::activePopupWidget();
        ok = save(composite(&window, menu ? QList<QWidget *>{menu} : QList<QWidget *>{}), out,
                  name) &&
             menu && ok;
        if (menu)
            menu->close();
    };
    if (want(u"main-popup-openitems"_s)) {
        TDBListViewPreload *ops = window.dblRech();
        ops->ClearSelection();
        ops->SetFocusedRow(1);
        ops->SetRowSelected(0, true);
        ops->SetRowSelected(1, true);
        popupShot(ops, u"main-popup-openitems"_s);
        ops->ClearSelection();
    }
    if (want(u"main-popup-nothing"_s)) {
        list->ClearSelection();
        list->SetFocusedRow(0);
        list->ClearSelection();
        popupShot(list, u"main-popup-nothing"_s);
    }
    if (want(u"main-handon"_s)) {
        QToolButton *handOn = window.findChild<QToolButton *>(u"tbHandOnPre"_s);
        QStringList texts;
        for (int i = 1; i < window.cbBezeichner()->count(); ++i)
            texts << window.cbBezeichner()->itemText(i);
        TfHandOn dlg(&window, texts, handOn->mapToGlobal(QPoint(3, 4)));
        dlg.ComboBox1()->setCurrentIndex(0);
        dlg.show();
        QApplication::processEvents();
        ok = save(composite(&window, {&dlg}), out, u"main-handon"_s) && ok;
        dlg.hide();
    }
    if (want(u"main-export"_s)) {
        QStringList items;
        for (int i = 0; i < window.cbBezeichner()->count(); ++i)
            items << window.cbBezeichner()->itemText(i);
        TfExport dlg(&window, db, *window.CurrentFirma(), items, 0);
        dlg.show();
        QApplication::processEvents();
        ok = save(composite(&window, {&dlg}), out, u"main-export"_s) && ok;
        dlg.hide();
    }
    if (want(u"main-export-refused"_s)) {
        QStringList items;
        for (int i = 0; i < window.cbBezeichner()->count(); ++i)
            items << window.cbBezeichner()->itemText(i);
        TfExport dlg(&window, db, *window.CurrentFirma(), items, 0);
        dlg.show();
        QApplication::processEvents();
        dlg.findChild<QLineEdit *>(u"edDatVon"_s)->setText(u"31.02.2030"_s);
        // the refusal's message as the program's message box draws it, over the dialog
        TPictured messages;
        messages.shot = [&](const QString &text) {
            QMessageBox box(QMessageBox::Warning, u"Warnung"_s, text, {}, &dlg);
            box.addButton(u"OK"_s, QMessageBox::AcceptRole);
            box.show();
            box.move(dlg.geometry().center() - QPoint(box.width() / 2, box.height() / 2));
            QApplication::processEvents();
            ok = save(composite(&window, {&dlg, &box}), out, u"main-export-refused"_s) && ok;
            box.hide();
        };
        dlg.findChild<QPushButton *>(u"BitBtn1"_s)->click();
        dlg.hide();
    }
    if (want(u"main-templates"_s)) {
        TfBuchungenMerken dlg(&window, db, *window.CurrentFirma(),
                              window.CurrentFirma()->Firmennummer);
        dlg.resize(900, 560);
        dlg.show();
        QApplication::processEvents();
        ok = save(withFrame(&dlg, dlg.grab().toImage()), out, u"main-templates"_s) && ok;
        dlg.hide();
    }
    if (want(u"main-templates-missing"_s) || want(u"main-templates-revenue"_s)) {
        // a template on an account the chart lacks, refused with the line editor's words;
        // then a cost account changed to a revenue account, which brings its key and drops
        // the cost centre
        TfBuchungenMerken dlg(&window, db, *window.CurrentFirma(),
                              window.CurrentFirma()->Firmennummer);
        dlg.resize(900, 560);
        dlg.show();
        QApplication::processEvents();
        dlg.btInsertClick();
        const auto edit = [&dlg](const QString &name) { return dlg.findChild<QLineEdit *>(name); };
        edit(u"edBez"_s)->setText(u"Neue Vorlage"_s);
        edit(u"edGegenkonto"_s)->setText(u"49990"_s);
        dlg.edGegenkontoExit();
        TPictured refusal;
        refusal.shot = [&](const QString &text) {
            QMessageBox box(QMessageBox::Critical, u"Fehler"_s, text, {}, &dlg);
            box.addButton(u"OK"_s, QMessageBox::AcceptRole);
            box.show();
            box.move(dlg.geometry().center() - QPoint(box.width() / 2, box.height() / 2));
            QApplication::processEvents();
            if (want(u"main-templates-missing"_s))
                ok = save(composite(&window, {&dlg, &box}), out, u"main-templates-missing"_s) && ok;
            box.hide();
        };
        IDialogResponder *before = DialogResponder();
        SetDialogResponder(&refusal);
        dlg.sbSaveClick();
        SetDialogResponder(before);
        const TKontenList *ledger = CompanyLists().Sachkonten;
        const TKontenListItem *cost = nullptr;
        const TKontenListItem *revenue = nullptr;
        for (int i = 0; ledger && i < ledger->Count(); ++i) {
            const TKontenListItem *k = ledger->Items(i);
            if (!cost && k->Kontenart == 3 && k->KostenrechnungSZ && k->UStSchl != 0)
                cost = k;
            if (!revenue && k->Kontenart == 4 && k->UStSchl != 0 && !k->KostenrechnungSZ &&
                !k->IsDeleted(Now()) && !k->IsLocked(Now()))
                revenue = k;
        }
        if (cost && revenue && want(u"main-templates-revenue"_s)) {
            edit(u"edGegenkonto"_s)->setText(KontoToStr(cost->Kontonummer, true));
            dlg.edGegenkontoExit();
            if (KSTListe().Count() > 0) {
                edit(u"edKST"_s)
                    ->setText(
                        KontoToStr(KSTListe().Items(0)->KST, window.CurrentFirma()->KORESatzart));
                dlg.edKSTExit();
            }
            edit(u"edGegenkonto"_s)->setText(KontoToStr(revenue->Kontonummer, true));
            dlg.edGegenkontoExit();
            QApplication::processEvents();
            ok =
                save(withFrame(&dlg, dlg.grab().toImage()), out, u"main-templates-revenue"_s) && ok;
        }
        dlg.sbCancelClick();
        dlg.hide();
    }
    if (want(u"main-scan"_s)) {
        TfScanDocument dlg(&window, u"4711"_s);
        dlg.resize(700, 520);
        dlg.show();
        QApplication::processEvents();
        ok = save(withFrame(&dlg, dlg.grab().toImage()), out, u"main-scan"_s) && ok;
        dlg.hide();
    }
    if (want(u"main-history"_s) || want(u"main-popup-history"_s)) {
        window.findChild<QToolButton *>(u"sbHist"_s)->click();
        QApplication::processEvents();
        list->ClearSelection();
        if (list->ItemsCount() > 0) {
            list->SetFocusedRow(0);
            list->SetRowSelected(0, true);
        }
        QApplication::processEvents();
        if (want(u"main-history"_s))
            ok = save(composite(&window, {}), out, u"main-history"_s) && ok;
        if (want(u"main-popup-history"_s))
            popupShot(list, u"main-popup-history"_s);
        window.findChild<QToolButton *>(u"sbHist"_s)->click();
        QApplication::processEvents();
    }
    if (want(u"main-file-dialog"_s)) {
        // the program's own dialogs and Qt's German texts, for this picture only
        IDialogResponder *before = DialogResponder();
        InstallQtServices();
        const QString folder = temp.filePath(u"Exporte"_s);
        QDir().mkpath(folder);
        for (const QString &name : {u"Rechnungen Januar.xlsx"_s, u"Liste.xlsx"_s}) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        QTimer::singleShot(800, &window, [&] {
            if (QWidget *dlg = QApplication::activeModalWidget()) {
                ok = save(composite(&window, {dlg}), out, u"main-file-dialog"_s) && ok;
                dlg->close();
            } else {
                ok = false;
            }
        });
        window.activateWindow();
        TFileDialogRequest request;
        request.title = u"Liste exportieren"_s;
        request.filter = u"Excel-Arbeitsmappe (*.xlsx)|*.xlsx|Alle Dateien (*.*)|*.*"_s;
        request.initialDir = folder;
        request.fileName = u"Liste.xlsx"_s;
        request.defaultExt = u"xlsx"_s;
        PromptSaveFileName(request);
        SetDialogResponder(before);
    }
    if (want(u"main-print-no-printer"_s)) {
        // "Drucken" in the account picker on a machine without a printer: the PDF file offered
        IDialogResponder *before = DialogResponder();
        InstallQtServices();
        TPrinterChoice none;
        SetPrinterSelection(&none);
        auto picker =
            TfKontenselektion::Create(&window, window.CurrentFirma(), TValidLists{0, 1}, 1);
        picker->show();
        QApplication::processEvents();
        QTimer::singleShot(800, &window, [&] {
            QWidget *dlg = QApplication::activeModalWidget();
            if (dlg && dlg != picker.get()) {
                ok = save(composite(&window, {picker.get(), dlg}), out,
                          u"main-print-no-printer"_s) &&
                     ok;
                dlg->close();
            } else {
                ok = false;
            }
        });
        picker->findChild<QAbstractButton *>(u"sbPrint"_s)->click();
        picker->hide();
        SetPrinterSelection(nullptr);
        SetDialogResponder(before);
    }
    if (want(u"main-failed"_s)) {
        // the header of the database file overwritten under the open connection
        QFile file(temp.filePath(u"Kardo.db"_s));
        if (file.open(QIODevice::ReadWrite)) {
            file.write(QByteArray(100, 'Z'));
            file.close();
        }
        messages.Reset();
        window.mRefreshClick();
        QMessageBox box(QMessageBox::Critical, u"Fehler"_s, messages.Texts().value(0), {}, &window);
        box.addButton(QMessageBox::Ok);
        box.show();
        box.move(window.geometry().center() - QPoint(box.width() / 2, box.height() / 2));
        QApplication::processEvents();
        ok = save(composite(&window, {&box}), out, u"main-failed"_s) &&
             messages.Texts().size() == 1 && ok;
        box.hide();
    }
    window.close();
    SetDialogResponder(nullptr);
    return ok ? 0 : 1;
}
