// Walks an invoice's road through the invoice book's real windows offscreen on a fresh
// SQLite database and renders one PNG file per step:  road_gallery <folder>
//   road-1-main-before       the main window before the new invoice
//   road-2-editor-head       the editor with the head typed
//   road-3-editor-lines      the editor with its three split lines
//   road-4-main-saved        the main window with the saved invoice selected
//   road-5-main-checked      the main window after the check
//   road-6-transfer-question the transfer's question over the main window
//   road-7-main-transferred  the main window after the transfer
//   road-8-undo-question     the undo's question with the records the files keep
//   road-9-main-undone       the main window after the transfer was undone
//   road-10-append-question  transferred again: the question tells the records of the
//                            undone transfer that go in a second time
//   road-11-main-transferred-again
//   road-12-import-message   the closing message of an import through the filter library
//                            (a record converted at the company's rate, one refused for its
//                            currency, two whose amounts do not add up)
//   road-12b-import-result-long  the end of an import of 5,000 records with notes: the
//                            counts at the top, the notes in a list that scrolls, OK in reach
//   road-13-append-question-later  a later transfer (of an imported invoice) writes nothing
//                            twice: its question says nothing of the undone transfer
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/DocumentScan.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/forms/ufEditRechzeileNeu.h"
#include "invoicebook/forms/ufFilterImport.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "invoicebook/uRechnungStatus.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "screenshots/GalleryKeys.h"
#include "screenshots/GalleryRun.h"
#include "ui/DBListViewPreload.h"
#include "ui/EditNumeric.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace roadgallery {

// The window's picture with the given child windows drawn where they stand.
QImage composite(QWidget *window, const QList<QWidget *> &above)
{
    QImage image = window->grab().toImage();
    QPainter p(&image);
    for (QWidget *w : above) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        p.drawImage(at - QPoint(0, 26), withFrame(w, w->grab().toImage()));
    }
    p.end();
    return withFrame(window, image);
}

bool save(const QImage &image, const QString &folder, const QString &name)
{
    return SavePicture(image, QDir(folder).filePath(name + u".png"_s));
}

void typeField(QWidget *form, const QString &name, const QString &text)
{
    if (auto *edit = form->findChild<QLineEdit *>(name)) {
        GalleryType(edit, text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    } else {
        std::fprintf(stderr, "kein Feld %s\n", qPrintable(name));
    }
}

bool clickButton(QWidget *form, const QString &name)
{
    auto *b = form->findChild<QAbstractButton *>(name);
    if (!b || !b->isEnabled()) {
        std::fprintf(stderr, "Knopf %s fehlt oder ist gesperrt\n", qPrintable(name));
        return false;
    }
    b->click();
    return true;
}

// A creditor of company 1, neither sundry nor locked, without a contra account or tax key
// of its own.
const TKontenListItem *normalKreditor()
{
    for (int i = 0; CompanyLists().Kreditoren && i < CompanyLists().Kreditoren->Count(); ++i) {
        const TKontenListItem *k = CompanyLists().Kreditoren->Items(i);
        if (k->Firmennummer == 1 && k->Kontenart != 2 && !k->IsLocked(Now()) &&
            k->FixSachkonto == 0 && k->UStSchl == 0)
            return k;
    }
    return nullptr;
}

// A cost centre the line editor takes for company 1.
QString kostenstelle()
{
    const TFirmenListItem *firma = GetCompanies()->ItemOf(1);
    for (int i = 0; i < KSTListe().Count(); ++i) {
        const TKSTListItem *k = KSTListe().Items(i);
        if (FindKSTItem(firma, k->KST, (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4)) == k)
            return KontoToStr(k->KST, firma->KORESatzart);
    }
    return QString();
}

void typeKST(TfEditRechzeileNeu *e, const QString &kst)
{
    if (!e->edKST->isEnabled()) {
        e->edGegenkonto->setFocus();
        GalleryKey(e->edGegenkonto, Qt::Key_Return);
    }
    e->edKST->setFocus();
    GalleryType(e->edKST, kst);
}

// Records the messages and, while a hook is set, pictures the question as it is asked.
class RoadResponder : public TRecordingResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        if (onMessage) {
            const auto hook = std::move(onMessage);
            onMessage = nullptr;
            hook(text, buttons, caption);
        }
        return TRecordingResponder::Message(text, type, buttons, caption);
    }
    std::function<void(const QString &, TMsgDlgButtons, const QString &)> onMessage;
};

} // namespace roadgallery

int main(int argc, char **argv)
{
    using namespace roadgallery;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: road_gallery <Ordner>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    SetFormatSettings(TFormatSettings::German());

    QTemporaryDir temp;
    TRegistrySetup setup;
    setup.ProgramName = u"Lumerant"_s;
    setup.ProgramDir = temp.path();
    setup.ConfigDir = temp.path();
    setup.AppDataDir = temp.path();
    InitRegistry(setup);

    // the suite's fixture, "today" being 15.05.2024
    const TDateTime today = EncodeDate(2024, 5, 15) + 0.4;
    SetNowProvider([today] { return today; });
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{today}};
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, temp.filePath(u"Kardo.db"_s));
    builder.Build(db, dtTransoft);
    // the marks among the currencies company 1 shares, for an imported invoice in marks
    {
        SuiteDb::TTable rates = builder.Table(u"Waehrungskurs"_s);
        rates.Rows.clear();
        rates.Row({{u"Firmennummer"_s, 0},
                   {u"Waehrungsnummer"_s, 9},
                   {u"Waehrungs_ISO_Bez"_s, u"DM"_s},
                   {u"Basis_Waehrung"_s, 0},
                   {u"Gueltig_ab_Dat_umg"_s, 99999999 - 20020101},
                   {u"Briefkurs_neu"_s, 19558},
                   {u"Anz_Nachk_B_Kurs"_s, 4},
                   {u"Geldkurs_neu"_s, 19558},
                   {u"Anz_Nachk_G_Kurs"_s, 4},
                   {u"Mittelkurs_neu"_s, 19558},
                   {u"Anz_Nachk_M_Kurs"_s, 4},
                   {u"Waehrungseinheit"_s, 1}});
        builder.InsertRows(db, dtTransoft, rates);
    }
    SetCurrentDatasourceType(dtTransoft);
    SetCurrentDatasourceName(u"Reporting"_s);
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    const TMasterDataUnits units = OpenMasterDataUnits(db);
    TProgramSettings settings;
    settings.Vorerfassung = true;
    settings.OPVerfolgung = true;
    settings.AlleBuchungsarten = true;
    settings.MeldungenAnzeigen = true;
    SetProgramSettings(settings);
    SetCurrentMandant(1);
    SetCurrentRights({berStart, berEdit, berChef});
    TScannerProbe::Instance().SetProbe([] { return QStringList(); });
    // the client's interface files go to a folder of its own
    const QString fibu = temp.filePath(u"fibu"_s);
    QDir().mkpath(fibu);
    {
        auto client = std::make_unique<TMandantenListItem>();
        client->Nummer = 1;
        client->Pfad = fibu;
        MandantenList().Add(std::move(client));
    }
    RoadResponder messages;
    SetDialogResponder(&messages);

    // only this invoice is to be transferred; company 1 keeps no branches
    db.Execute(
        MapTableNames(u"UPDATE  LMRechnungen SET Status = '0' WHERE Status IN ('1', '2')"_s));
    GetCompanies()->ItemOf(1)->Filiallogik = false;

    // the import's records come from our filter library, out of a folder of their own
    const QString importDir = temp.filePath(u"import"_s);
    QDir().mkpath(importDir);
    qputenv("LUMERANT_FILTER_DIR", QFile::encodeName(importDir));
    if (!LoadFilterLibrary()) {
        std::fprintf(stderr, "die Importbibliothek fehlt\n");
        return 1;
    }

    TfMain window(db);
    window.resize(1280, 760);
    window.SetCurrentFirma(GetCompanies()->ItemOf(1));
    window.AdjustToCompany();
    window.show();
    QApplication::processEvents();
    // the company's lists are there once the window works for it
    const TKontenListItem *kreditor = normalKreditor();
    const QString kst = kostenstelle();
    if (!kreditor || kst.isEmpty() || !CompanyLists().Zahlkond) {
        std::fprintf(stderr, "Stammdaten fehlen: Kreditor, Kostenstelle oder Zahlungskondition\n");
        return 1;
    }
    const int zk = CompanyLists().Zahlkond->Items(0)->Schluessel;
    const int head = GetNextLfdNr(db);
    TDBListViewPreload *list = window.dblVorerfasste();
    const auto select = [&]() {
        list->ClearSelection();
        for (int r = 0; r < list->ItemsCount(); ++r) {
            if (list->RowData(r) == head) {
                list->SetFocusedRow(r);
                list->SetRowSelected(r, true);
                QApplication::processEvents();
                return true;
            }
        }
        std::fprintf(stderr, "Rechnung %d fehlt in der Liste\n", head);
        return false;
    };
    const auto historie = [&](bool on) {
        auto *hist = window.findChild<QToolButton *>(u"sbHist"_s);
        if (hist && hist->isChecked() != on)
            hist->click();
        QApplication::processEvents();
    };

    bool ok = save(composite(&window, {}), out, u"road-1-main-before"_s);

    // the editor: head and three lines typed, then saved
    int lines = 0;
    QTimer::singleShot(0, &window, [&] {
        auto *d = qobject_cast<TfEditRechnung *>(QApplication::activeModalWidget());
        if (!d) {
            std::fprintf(stderr, "kein Rechnungseditor\n");
            ok = false;
            return;
        }
        QApplication::setActiveWindow(d);
        typeField(d, u"edBelegNr"_s, u"880123"_s);
        typeField(d, u"edBelegDat"_s, u"14.05.2024"_s);
        typeField(d, u"edBuchPer"_s, u"5"_s);
        typeField(d, u"edKonto"_s, KontoToStr(kreditor->Kontonummer, true));
        typeField(d, u"edBruttoNum"_s, u"300"_s);
        typeField(d, u"edZK"_s, QString::number(zk));
        QApplication::processEvents();
        ok = save(withFrame(d, d->grab().toImage()), out, u"road-2-editor-head"_s) && ok;
        // F7 in the account: the picker with the company's creditors, as the switch read them
        QTimer::singleShot(0, d, [&] {
            auto *picker = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!picker || picker == d) {
                std::fprintf(stderr, "keine Kontenauswahl\n");
                ok = false;
                return;
            }
            QApplication::processEvents();
            ok = save(withFrame(picker, picker->grab().toImage()), out,
                      u"road-2b-kontenauswahl"_s) &&
                 ok;
            picker->reject();
        });
        GalleryKey(d->findChild<QLineEdit *>(u"edKonto"_s), Qt::Key_F7);
        // the editor takes the keys again once the picker has gone
        QApplication::setActiveWindow(d);

        const auto line = [d, &lines](const std::function<void(TfEditRechzeileNeu *)> &keys) {
            QTimer::singleShot(0, d, [d, &lines, keys] {
                if (auto *editor = d->findChild<TfEditRechzeileNeu *>()) {
                    ++lines;
                    keys(editor);
                }
            });
        };
        line([&, kst](TfEditRechzeileNeu *e) {
            e->edNetto->setFocus();
            GalleryType(e->edNetto, u"100"_s);
            GalleryKey(e->edNetto, Qt::Key_Return);
            GalleryKey(e->edSteuer, Qt::Key_Return);
            GalleryType(e->edGegenkonto, u"49300"_s);
            // what the keys read as, before the field is left
            QApplication::processEvents();
            ok = save(withFrame(d, d->grab().toImage()), out, u"road-3a-line-account"_s) && ok;
            GalleryKey(e->edGegenkonto, Qt::Key_Return);
            typeKST(e, kst);
            GalleryKey(e->edKST, Qt::Key_F3);
            line([&, kst](TfEditRechzeileNeu *e2) {
                e2->edNetto->setFocus();
                GalleryType(e2->edNetto, u"59,5B"_s);
                if (e2->edKST->text().isEmpty() || !e2->edKST->isEnabled())
                    typeKST(e2, kst);
                GalleryKey(QApplication::focusWidget(), Qt::Key_F3);
                line([&, kst](TfEditRechzeileNeu *e3) {
                    if (e3->edKST->text().isEmpty() || !e3->edKST->isEnabled())
                        typeKST(e3, kst);
                    GalleryKey(QApplication::focusWidget(), Qt::Key_F3);
                });
            });
        });
        ok = clickButton(d, u"btInsert"_s) && ok;
        QApplication::processEvents();
        ok = save(withFrame(d, d->grab().toImage()), out, u"road-3-editor-lines"_s) &&
             d->Zeilen().Count() == 3 && ok;
        ok = clickButton(d, u"btSaveClose"_s) && ok;
        if (d->isVisible()) {
            std::fprintf(stderr, "Speichern abgelehnt: %s\n",
                         qPrintable(messages.Texts().join(u'|')));
            ok = false;
            d->reject();
        }
    });
    messages.Reset();
    window.findChild<QToolButton *>(u"tbInsert"_s)->click();
    QApplication::processEvents();
    ok = select() && lines == 3 && ok;
    ok = save(composite(&window, {}), out, u"road-4-main-saved"_s) && ok;

    // checked
    messages.Reset();
    messages.answers = {mrYes};
    window.findChild<QToolButton *>(u"tbCheckedVorerfasste"_s)->click();
    QApplication::processEvents();
    ok = select() && ok;
    ok = save(composite(&window, {}), out, u"road-5-main-checked"_s) && ok;

    // a message pictured as the message box shows it, drawn with the captions the
    // program's own message box gives its buttons
    const auto pictureMessage = [&](const QString &name, QMessageBox::Icon icon,
                                    const QString &title) {
        return [&, name, icon, title](const QString &text, TMsgDlgButtons buttons,
                                      const QString &caption) {
            QMessageBox box(icon, caption.isEmpty() ? title : caption, text, {}, &window);
            const std::pair<int, QString> captions[] = {
                {mbYes, u"&Ja"_s}, {mbNo, u"&Nein"_s}, {mbOK, u"OK"_s}, {mbCancel, u"Abbrechen"_s}};
            for (const auto &[flag, label] : captions) {
                if (buttons & flag)
                    box.addButton(label, QMessageBox::AcceptRole);
            }
            box.show();
            box.move(window.geometry().center() - QPoint(box.width() / 2, box.height() / 2));
            QApplication::processEvents();
            ok = save(composite(&window, {&box}), out, name) && ok;
            box.hide();
        };
    };
    const auto pictureQuestion = [&](const QString &name) {
        return pictureMessage(name, QMessageBox::Question, u"Bestätigen"_s);
    };

    // transferred
    messages.Reset();
    messages.answers = {mrYes, mrOk};
    messages.onMessage = pictureQuestion(u"road-6-transfer-question"_s);
    window.findChild<QToolButton *>(u"sbToFibu"_s)->click();
    messages.onMessage = nullptr;
    QApplication::processEvents();
    std::printf("Meldungen der Übergabe: %s\n", qPrintable(messages.Texts().join(u" | "_s)));
    ok = save(composite(&window, {}), out, u"road-7-main-transferred"_s) && ok;

    // undone from the history (its question tells the records the files keep), then back in
    // the current list
    historie(true);
    ok = select() && ok;
    messages.Reset();
    messages.answers = {mrYes};
    messages.onMessage = pictureQuestion(u"road-8-undo-question"_s);
    window.mUndoFibuTransferClick();
    messages.onMessage = nullptr;
    std::printf("Meldungen des Rückgängigmachens: %s\n",
                qPrintable(messages.Texts().join(u" | "_s)));
    historie(false);
    ok = select() && ok;
    ok = save(composite(&window, {}), out, u"road-9-main-undone"_s) && ok;

    // transferred again: the question before appending tells the records of the undone
    // transfer; cancelled, everything stays as it was
    messages.Reset();
    messages.answers = {mrYes, mrCancel};
    window.findChild<QToolButton *>(u"sbToFibu"_s)->click();
    std::printf("Meldungen der zweiten Übergabe: %s\n",
                qPrintable(messages.Texts().join(u" | "_s)));
    ok = messages.Texts().size() == 2 && ok;
    messages.Reset();
    messages.answers = {mrYes, mrYes, mrOk};
    messages.onMessage = [&](const QString &, TMsgDlgButtons, const QString &) {
        // the first is the confirmation; the question before appending is pictured
        messages.onMessage = pictureQuestion(u"road-10-append-question"_s);
    };
    window.findChild<QToolButton *>(u"sbToFibu"_s)->click();
    messages.onMessage = nullptr;
    QApplication::processEvents();
    std::printf("Meldungen der dritten Übergabe: %s\n",
                qPrintable(messages.Texts().join(u" | "_s)));
    ok = save(composite(&window, {}), out, u"road-11-main-transferred-again"_s) && ok;

    // Invoices come in through the import: the first in euros, in dollars at the company's
    // rate, in dollars at a rate of the record's own, in marks, in a currency the company
    // does not keep, with lines a euro short, without an amount in dollars.
    const int kstNr = [] {
        const TFirmenListItem *firma = GetCompanies()->ItemOf(1);
        for (int i = 0; i < KSTListe().Count(); ++i) {
            const TKSTListItem *k = KSTListe().Items(i);
            if (FindKSTItem(firma, k->KST, (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4)) == k)
                return k->KST;
        }
        return 0;
    }();
    const auto importRecord = [&](int belegnummer, const QString &waehrung, double fw) {
        TImportFilterRec rec;
        rec.Firmennummer = 1;
        rec.Belegnummer = belegnummer;
        rec.KontoNr = kreditor->Kontonummer;
        rec.Buchungsschluessel = bsEingangsrechnung;
        rec.Bruttobetrag = -238;
        rec.Steuerbetrag = 38;
        rec.FW_Betrag = fw;
        rec.BelegDat = EncodeDate(2024, 5, 14);
        rec.BuchDat = EncodeDate(2024, 5, 15);
        rec.FaelligDat = EncodeDate(2024, 6, 13);
        rec.Buchungsperiode = 202405;
        rec.Waehrung = waehrung;
        rec.ZahlkondSchluessel = zk;
        rec.USTSchluessel = 1;
        rec.UStProz = 19;
        rec.Zuordnungstext = u"Import"_s;
        rec.Fremdbelegnummer = u"RE-%1"_s.arg(belegnummer);
        rec.Buchungstext = u"Stahlträger und Montage"_s;
        rec.Zeilen = {{4930, 100, kstNr}, {4930, 100, kstNr}};
        return rec;
    };
    TImportFilterRec shortLines = importRecord(880206, u"EUR"_s, -238);
    shortLines.Zeilen = {{4930, 100, kstNr}, {4930, 99.16, kstNr}};
    shortLines.Steuerbetrag = 37.84;
    const QList<TImportFilterRec> imported = {
        importRecord(880201, u"EUR"_s, -238),   importRecord(880202, u"USD"_s, -260.61),
        importRecord(880203, u"USD"_s, -250.5), importRecord(880204, u"DM"_s, -465.48),
        importRecord(880205, u"CAD"_s, -322.7), shortLines,
        importRecord(880207, u"USD"_s, 0)};
    {
        QByteArray bytes;
        for (const TImportFilterRec &rec : imported)
            bytes += EncodeImportFilterRec(rec);
        QFile file(QDir(importDir).filePath(ImportFilterFileName));
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && ok;
    }
    messages.Reset();
    messages.onMessage =
        pictureMessage(u"road-12-import-message"_s, QMessageBox::Warning, u"Warnung"_s);
    if (QAction *import = window.findChild<QAction *>(u"mImport"_s))
        import->trigger();
    else
        ok = false;
    messages.onMessage = nullptr;
    std::printf("Meldungen des Imports: %s\n", qPrintable(messages.Texts().join(u" | "_s)));

    // the end of a large import, 5,000 records converted at the company's rate and a few
    // that do not add up: a window whose list scrolls, the counts at the top, OK in reach
    {
        QStringList converted, toCheck;
        for (int i = 1; i <= 5000; ++i)
            converted << u"Importsatz %1: Kurs des Satzes 1,0525 statt 1,0950 der Firma; "
                         u"Beträge in EUR neu berechnet"_s.arg(i);
        for (int i = 17; i <= 5000; i += 250)
            toCheck << u"Importsatz %1: Die Zeilen ergeben brutto 118,00 EUR, der Kopf "
                       u"119,00 EUR"_s.arg(i);
        TfImportErgebnis result(&window,
                                FilterImportErgebnis(5000, QString(), {}, toCheck, converted, {}));
        result.show();
        result.move(window.geometry().center() - QPoint(result.width() / 2, result.height() / 2));
        QApplication::processEvents();
        ok = save(composite(&window, {&result}), out, u"road-12b-import-result-long"_s) && ok;
        result.hide();
    }

    // the invoice in euros checked and transferred: the files keep the records of the undone
    // transfer, but this run writes none of them again
    {
        TQuery q(&db);
        q.SQL().Add(MapTableNames(
            u"SELECT LfdNr FROM  LMRechnungen WHERE KopfsatzLfdNr = 0 AND Belegnummer = 880201"_s));
        q.Open();
        ok = !q.Eof() && SetzeRechnungStatus(db, {q.Fields(0).AsInteger()}, u"1"_s, u"ADM"_s) > 0 &&
             ok;
    }
    window.mRefreshClick();
    messages.Reset();
    messages.answers = {mrYes, mrYes, mrOk};
    messages.onMessage = [&](const QString &, TMsgDlgButtons, const QString &) {
        messages.onMessage = pictureQuestion(u"road-13-append-question-later"_s);
    };
    window.findChild<QToolButton *>(u"sbToFibu"_s)->click();
    messages.onMessage = nullptr;
    std::printf("Meldungen der späteren Übergabe: %s\n",
                qPrintable(messages.Texts().join(u" | "_s)));
    UnloadFilterLibrary();

    window.close();
    SetDialogResponder(nullptr);
    return ok ? 0 : 1;
}
