// The balance engine's host window on the demo client with its database, offscreen to PNG
// files:
//   sarvelo_gallery <folder> [name ...]
// Each demo report as opened and after the calculation from the demo's balances, the user's
// walk (on the P&L an account row expanded into its single accounts and folded; on the
// balance sheet a sum folded, a row copied and pasted, the paste undone and done again,
// zoomed, saved and opened again), the P&L zoomed, the in-place editor over a caption (opened
// by Return and by a typed key), a value cell and a sum row's manual cell that refuse a key,
// a greyed command's key on a read-only report, the window while a calculation runs, a long
// calculation of formulas with its progress window over it naming its step, the same run
// stopped (the status line), F9 waiting for a database another program holds locked, the
// password question, the row and column settings
// dialogs as the host's menu opens them, the dialogs of a new difference, percent and manual
// column and of a new formula row, the column menu, and the range entry with an account typed
// without its kind and the other end of another kind.

#include "GalleryRun.h"

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/cDBMemoLimit.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/forms/ufPasswordDlg.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "fixtures/BalanceSampleSheet.h"
#include "foundation/uFilterUtilities.h"
#include "makedemo/DemoBalanceReports.h"
#include "makedemo/DemoClient.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/ProgressSink.h"
#include "ui/DatabaseWaitDisplay.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtGui/QFont>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QImage windowPicture(QWidget &window)
{
    window.show();
    QApplication::processEvents();
    return withFrame(&window, window.grab().toImage());
}

// The report as if saved: closing the window asks nothing.
void markSaved(TBalanceGrid &Grid)
{
    const TBalanceChangeScope saved(Grid, u"Bild");
    saved.KeepChanged();
    Grid.SetChanged(saved.Change(), false);
}

// The modal dialog a host command opens, pictured and then cancelled.
// The window while its in-place editor is open: Start opens it, Keys are typed into it, the
// picture is taken, Escape ends the edit.
QImage pictureWhileEditing(TfMainSarvelo &w, const QString &Keys,
                           const std::function<void()> &Start)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QImage picture;
    QTimer::singleShot(0, &w, [&] {
        auto *editor = w.View()->viewport()->findChild<TfEditCell *>();
        if (!editor)
            return;
        for (QChar c : Keys) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor->Memo(), &key);
        }
        picture = withFrame(&w, w.grab().toImage());
        QTest::keyClick(editor->Memo(), Qt::Key_Escape);
    });
    Start();
    return picture;
}

QImage dialogOfCommand(TfMainSarvelo &window, const QString &actionName)
{
    window.show();
    QApplication::processEvents();
    QImage picture;
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // a formula's list shows the first row it offers
        if (auto *names = dialog->findChild<QComboBox *>(u"cbZeilennamen"_s)) {
            for (int i = 0; i < names->count(); ++i)
                std::printf("Variablen: %s\n", qPrintable(names->itemText(i)));
            if (const int row = names->findText(u"Z1"_s, Qt::MatchStartsWith); row >= 0)
                names->setCurrentIndex(row);
        }
        picture = withFrame(dialog, dialog->grab().toImage());
        dialog->reject();
    });
    if (auto *action = window.findChild<QAction *>(actionName))
        action->trigger();
    return picture;
}

int rowOf(TBalanceGrid &grid, const QString &caption)
{
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.GetRowObject(r) && grid.GetRowObject(r)->Caption() == caption)
            return r;
    return -1;
}

void trigger(TfMainSarvelo &w, const QString &name)
{
    if (auto *action = w.findChild<QAction *>(name))
        action->trigger();
}

void click(TfMainSarvelo &w, int ACol, int ARow)
{
    const QRect cell = w.View()->CellRect(ACol, ARow);
    if (!cell.isEmpty())
        QTest::mouseClick(w.View()->viewport(), Qt::LeftButton, {}, cell.center());
}

// The income statement computed, with a manual column "Korrektur" and a formula column
// "Quote" = {ABW} + {KORR} over the difference: what the pictures of a change show.
void computedSheetWithReaders(TfMainSarvelo &w, const QString &file)
{
    w.FileOpen(file);
    TBalanceGrid &grid = w.Grid();
    for (int c = 1; c < grid.ColCount(); ++c)
        if (TColObject *column = grid.GetColObject(c);
            column && column->Caption() == u"Abweichung"_s)
            column->SetColumnName(u"ABW"_s);
    grid.AddColumn(u"TColObjManual"_s);
    TColObject *manual = grid.GetColObject(grid.ColCount() - 1);
    manual->SetCaption(u"Korrektur"_s);
    manual->SetColumnName(u"KORR"_s);
    grid.AddColumn(u"TColObjCalc2"_s);
    TColObject *quote = grid.GetColObject(grid.ColCount() - 1);
    quote->SetCaption(u"Quote"_s);
    quote->setProperty("Expression", u"{ABW} + {KORR}"_s);
    grid.UpdateColHeaders();
    w.Recalculate();
}

// The user's walk up to Step, as the keys and menus do it. On the P&L: 1 opened and
// computed, 2 "Umsatzerlöse" expanded into its accounts, 3 that sum folded. On the balance
// sheet: 4 opened, computed and "Summe Aktiva" folded, 5 unfolded and "Bank" copied and
// pasted above the sum, 6 the paste undone, 7 done again, computed and zoomed, 8 saved and
// opened again.
void walk(TfMainSarvelo &w, const QString &guv, const QString &balance, const QString &copy,
          int Step)
{
    TBalanceGrid &grid = w.Grid();
    w.show();
    QApplication::setActiveWindow(&w);
    w.View()->setFocus();
    if (Step <= 3) {
        w.FileOpen(guv);
        QTest::keyClick(w.View(), Qt::Key_F9);
        if (Step >= 2) {
            click(w, 1, rowOf(grid, u"Umsatzerlöse"_s));
            trigger(w, u"acExpand"_s);
        }
        if (Step >= 3)
            trigger(w, u"acFold"_s);
        return;
    }
    w.FileOpen(balance);
    QTest::keyClick(w.View(), Qt::Key_F9);
    click(w, 1, rowOf(grid, u"Summe Aktiva"_s));
    trigger(w, u"acFold"_s);
    if (Step >= 5) {
        trigger(w, u"acFold"_s);
        click(w, 0, rowOf(grid, u"Bank"_s));
        QTest::keyClick(w.View(), Qt::Key_C, Qt::ControlModifier);
        click(w, 1, rowOf(grid, u"Summe Aktiva"_s));
        QTest::keyClick(w.View(), Qt::Key_V, Qt::ControlModifier);
    }
    if (Step >= 6)
        QTest::keyClick(w.View(), Qt::Key_Z, Qt::ControlModifier);
    if (Step >= 7) {
        trigger(w, u"acRedo"_s);
        QTest::keyClick(w.View(), Qt::Key_F9);
        QTest::keyClick(w.View(), Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(w.View(), Qt::Key_Plus, Qt::ControlModifier);
    }
    if (Step >= 8) {
        w.FileSaveAs(copy);
        trigger(w, u"acNew"_s);
        w.FileOpen(copy);
    }
}

// F9 on the window with the shared progress window, the clock moving on 50 ms each time the
// run looks at it: the window and the run's window over it as soon as the run's window names
// Step (any step when empty; with the wait display over the window's foot where Then is given,
// which then ends the wait). Stop: the run's cancel is clicked then.
QImage pictureOfRun(TfMainSarvelo &w, const QString &Step, bool Stop,
                    const std::function<void()> &Then = {})
{
    const Platform::ProgressSinkFactory previous = Platform::SetProgressSinkFactory({});
    InstallUpdateProgressSink();
    TDateTime now = Now();
    SetNowProvider([&now] { return now += 50 / MSecsPerDay; });
    w.show();
    QApplication::processEvents();
    QImage picture;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!picture.isNull())
            return;
        auto *shown = qobject_cast<TfUpdateProgress *>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible() || (!Step.isEmpty() && shown->lbText()->text() != Step))
            return;
        auto *waiting = w.findChild<QWidget *>(TDatabaseWaitDisplay::StripName());
        if (Then && (!waiting || !waiting->isVisible()))
            return;
        // the run's window where it stands over the host
        QImage both = w.grab().toImage();
        QPainter painter(&both);
        painter.drawImage(shown->geometry().topLeft() - w.geometry().topLeft(),
                          shown->grab().toImage());
        painter.end();
        picture = withFrame(&w, both);
        if (Stop)
            shown->btCancel()->click();
        if (Then)
            Then();
    });
    look.start(0);
    w.Recalculate();
    SetNowProvider({});
    Platform::SetProgressSinkFactory(previous);
    return picture;
}

// The same on a new window that Prepare fills.
QImage pictureOfRun(const std::function<void(TfMainSarvelo &)> &Prepare, const QString &Step,
                    bool Stop, const std::function<void()> &Then = {})
{
    TfMainSarvelo w;
    w.resize(1150, 480);
    w.FileNew();
    Prepare(w);
    QImage picture = pictureOfRun(w, Step, Stop, Then);
    markSaved(w.Grid());
    return picture;
}

// The demo client with the host's settings, connected as the suite hands over the user
// ADMIN; the reason when it fails.
QString connectDemoClient(const QString &root, TSarveloClient &client)
{
    DemoClient::TOptions options;
    options.Invoices = {{1, 1}};
    options.Reports = false;
    QString error;
    if (!DemoClient::Make(root, options, &error))
        return error;
    const QString cfg = root + u"/Sarvelo.CFG"_s;
    QFile handOver(cfg);
    if (!handOver.open(QIODevice::WriteOnly) ||
        handOver.write("p010=ADMIN\r\np001=1\r\np011=1\r\n") < 0)
        return handOver.errorString();
    handOver.close();
    QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
    DemoClient::StartSarvelo(root, {cfg});
    return client.Connect() ? QString() : client.Reason();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 9));
    GalleryArgs args;
    if (auto code = ReadGalleryArgs("sarvelo_gallery", args))
        return *code;
    TRecordingResponder responder; // no message box waits offscreen
    SetDialogResponder(&responder);
    RegisterBalancePanelClasses();
    InitBalancePanel();
    InstallBalancePanelForms();
    QTemporaryDir demo;
    TSarveloClient client;
    if (const QString failed = connectDemoClient(demo.path() + u"/demo"_s, client);
        !failed.isEmpty()) {
        std::fprintf(stderr, "no demo client: %s\n", qPrintable(failed));
        return 1;
    }
    QTemporaryDir reports;
    const QStringList files = DemoClient::WriteDemoBalanceReports(reports.path());
    const QString copy = reports.filePath(u"Bilanz2.bpr"_s);

    std::vector<GalleryEntry> entries;
    const QStringList names = {u"sarvelo_bilanz"_s, u"sarvelo_guv"_s, u"sarvelo_kostenstellen"_s};
    for (int i = 0; i < int(files.size()); ++i) {
        const QString file = files.at(i);
        entries.push_back({names.at(i), [file] {
                               TfMainSarvelo w;
                               w.resize(1000, 480);
                               w.FileOpen(file);
                               return windowPicture(w);
                           }});
        entries.push_back({names.at(i) + u"_berechnet"_s, [file] {
                               TfMainSarvelo w;
                               w.resize(1000, 480);
                               w.FileOpen(file);
                               w.Recalculate();
                               return windowPicture(w);
                           }});
    }
    const QStringList steps = {
        u"sarvelo_gang_1_guv_berechnet"_s,     u"sarvelo_gang_2_guv_aufgeklappt"_s,
        u"sarvelo_gang_3_guv_gefaltet"_s,      u"sarvelo_gang_4_bilanz_gefaltet"_s,
        u"sarvelo_gang_5_bilanz_eingefuegt"_s, u"sarvelo_gang_6_bilanz_rueckgaengig"_s,
        u"sarvelo_gang_7_bilanz_zoom"_s,       u"sarvelo_gang_8_bilanz_wieder_geoeffnet"_s};
    for (int step = 1; step <= int(steps.size()); ++step)
        entries.push_back(
            {steps.at(step - 1), [guv = files.at(1), balance = files.at(0), copy, step] {
                 TfMainSarvelo w;
                 w.resize(1000, 480);
                 walk(w, guv, balance, copy, step);
                 QImage picture = windowPicture(w);
                 markSaved(w.Grid());
                 return picture;
             }});
    entries.push_back({u"sarvelo_zoom"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           for (int i = 0; i < 3; ++i)
                               w.ZoomIn();
                           return windowPicture(w);
                       }});
    entries.push_back({u"sarvelo_zelleditor"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           return pictureWhileEditing(w, u"Umsatzerlöse Inland"_s, [&w] {
                               Q_EMIT w.View()->CellEditRequested(1, 2);
                           });
                       }});
    // a key typed on a caption starts its edit with that key
    entries.push_back({u"sarvelo_zelle_getippt"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           w.Grid().SetCol(1);
                           w.Grid().SetRow(2);
                           return pictureWhileEditing(w, u"rlöse"_s, [&w] {
                               QKeyEvent first(QEvent::KeyPress, Qt::Key_E, Qt::ShiftModifier,
                                               u"E"_s);
                               QApplication::sendEvent(w.View(), &first);
                           });
                       }});
    // a key typed on a computed value: the status line says why nothing happens
    entries.push_back({u"sarvelo_zelle_gesperrt"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           w.Recalculate();
                           w.Grid().SetCol(2);
                           w.Grid().SetRow(3);
                           QKeyEvent key(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, u"7"_s);
                           QApplication::sendEvent(w.View(), &key);
                           return windowPicture(w);
                       }});
    // a key typed on a manual column's cell in a sum row: the calculation forms that cell, the
    // status line says so
    entries.push_back({u"sarvelo_summenzelle_gesperrt"_s, [file = files.at(0)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           TBalanceGrid &grid = w.Grid();
                           grid.AddColumn(u"TColObjManual"_s);
                           int sum = 1;
                           while (sum < grid.RowCount() - 1 &&
                                  (!grid.GetRowObject(sum) ||
                                   grid.GetRowObject(sum)->PanelType() != BalanceRowDefs::ptSum))
                               ++sum;
                           grid.SetCol(grid.ColCount() - 1);
                           grid.SetRow(sum);
                           grid.MakeVisible();
                           QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, u"5"_s);
                           QApplication::sendEvent(w.View(), &key);
                           return windowPicture(w);
                       }});
    // a greyed command's key on a read-only report: the status line names it and says why
    entries.push_back({u"sarvelo_schreibgeschuetzt_taste"_s, [file = files.at(1), &reports] {
                           const QString readOnly = reports.filePath(u"Schreibgeschuetzt.bpr"_s);
                           TBalanceGrid locked;
                           locked.LoadFromFile(file);
                           locked.ChangeSettings(
                               [](TBalanceReportSettings &s) { s.Lock_ReadOnly = true; });
                           locked.SaveToFile(readOnly);
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(readOnly);
                           w.Grid().SelectRows(3);
                           QTest::keyClick(w.View(), Qt::Key_Delete, Qt::ControlModifier);
                           return windowPicture(w);
                       }});
    // the window while the calculation runs: editing, opening and closing greyed, a command
    // that reached it anyway refused in the status line
    entries.push_back({u"sarvelo_berechnung_laeuft"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           w.Grid().SelectRows(3);
                           QImage picture;
                           QMetaObject::invokeMethod(
                               &w,
                               [&] {
                                   w.DeleteRows();
                                   picture = windowPicture(w);
                               },
                               Qt::QueuedConnection);
                           w.Recalculate();
                           return picture;
                       }});
    // a calculation whose time goes into its formulas: its window over the host window, naming
    // the formula columns' step, with its cancel (the clock moves on 50 ms each time the run
    // looks at it, so it shows early)
    entries.push_back({u"sarvelo_berechnung_fortschritt"_s, [] {
                           return pictureOfRun(
                               [](TfMainSarvelo &w) {
                                   BuildBalanceFormulaSheet(w.Grid(), {.Blocks = 12, .Chain = 10});
                               },
                               u"Berechne Formelspalten..."_s, false);
                       }});
    // the same run stopped in that step: the status line says so and that the values are not
    // current, which show grey
    entries.push_back({u"sarvelo_berechnung_abgebrochen"_s, [] {
                           TfMainSarvelo w;
                           w.resize(1150, 480);
                           w.FileNew();
                           BuildBalanceFormulaSheet(w.Grid(), {.Blocks = 12, .Chain = 10});
                           // computed once, then stopped
                           w.Recalculate();
                           pictureOfRun(w, u"Berechne Formelspalten..."_s, true);
                           return windowPicture(w);
                       }});
    // F9 while another program holds the client's database locked: half a second on, the
    // run's window and the wait display over the host window's foot
    entries.push_back({u"sarvelo_warten_auf_datenbank"_s, [file = files.at(1)] {
                           TDatabase locker;
                           locker.SetLoginPrompt(false);
                           locker.SetConnectionString(SarveloDatabase()->BuildConnectionString());
                           locker.Execute(u"BEGIN EXCLUSIVE"_s);
                           return pictureOfRun([file](TfMainSarvelo &w) { w.FileOpen(file); },
                                               QString(), false,
                                               [&locker] { locker.Execute(u"ROLLBACK"_s); });
                       }});
    entries.push_back({u"sarvelo_zeilendialog"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           w.Grid().SetRow(2);
                           return dialogOfCommand(w, u"acEditRow"_s);
                       }});
    entries.push_back({u"sarvelo_spaltendialog"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1000, 480);
                           w.FileOpen(file);
                           w.Grid().SetCol(2);
                           return dialogOfCommand(w, u"acEditColumn"_s);
                       }});
    // building a report: the dialogs of a new difference, percent and manual column and of a
    // new formula row as the "Bericht" menu opens them, the column menu with its letters
    const std::pair<QString, QString> newDialogs[] = {
        {u"sarvelo_neue_differenz"_s, u"acInsertColumn_TColObjCalc"_s},
        {u"sarvelo_neue_prozentspalte"_s, u"acInsertColumn_TColObjPercent"_s},
        {u"sarvelo_neue_manuelle_spalte"_s, u"acInsertColumn_TColObjManual"_s},
        {u"sarvelo_neue_formelzeile"_s, u"acInsertRow_ptCalc"_s}};
    for (const auto &entry : newDialogs) {
        entries.push_back({entry.first, [file = files.at(1), command = entry.second] {
                               TfMainSarvelo w;
                               w.resize(1000, 480);
                               w.FileOpen(file);
                               // the rows a formula names: the first three with names
                               TBalanceGrid &grid = w.Grid();
                               for (int r = 2, n = 1; r < grid.RowCount() && n <= 3; ++r)
                                   if (TRowObject *row = grid.GetRowObject(r);
                                       row && !row->Caption().isEmpty())
                                       row->SetPanelName(u"Z%1"_s.arg(n++));
                               w.Grid().SetCol(2);
                               w.Grid().SetRow(3);
                               return dialogOfCommand(w, command);
                           }});
    }
    entries.push_back({u"sarvelo_menue_spalte_einfuegen"_s, [] {
                           TfMainSarvelo w;
                           w.show();
                           auto *menu = w.findChild<QMenu *>(u"mInsertColumn"_s);
                           if (!menu)
                               return QImage();
                           menu->popup(QPoint(40, 40));
                           QApplication::processEvents();
                           QImage picture = menu->grab().toImage();
                           menu->hide();
                           return picture;
                       }});
    // the range entry of an account row: "8000" typed, the field left, an end of another kind
    entries.push_back({u"sarvelo_konteneingabe"_s, [&responder] {
                           TfKonteneingabe dialog(nullptr, TfKonteneingabe::ekAccounts);
                           dialog.show();
                           dialog.Edit2->setFocus();
                           for (QChar c : u"8000"_s)
                               QTest::keyClick(dialog.Edit2, c.toLatin1());
                           QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
                           QApplication::sendEvent(dialog.Edit2, &left);
                           dialog.Edit3->setFocus();
                           for (QChar c : u"8999,9"_s)
                               QTest::keyClick(dialog.Edit3, c.toLatin1());
                           QTest::keyClick(dialog.Edit3, Qt::Key_Return);
                           for (const auto &message : responder.messages)
                               std::printf("Konteneingabe: %s\n", qPrintable(message.text));
                           responder.Reset();
                           QApplication::processEvents();
                           return withFrame(&dialog, dialog.grab().toImage());
                       }});
    // a value typed into a manual cell: the sum, the formula rows and the formula column over
    // it grey until the next calculation
    entries.push_back({u"sarvelo_wert_getippt_veraltet"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1100, 480);
                           computedSheetWithReaders(w, file);
                           w.show();
                           QApplication::setActiveWindow(&w);
                           QTimer::singleShot(0, &w, [&w] {
                               if (auto *editor = w.View()->viewport()->findChild<TfEditCell *>()) {
                                   QTest::keyClicks(editor->Memo(), u"500"_s);
                                   QTest::keyClick(editor->Memo(), Qt::Key_Return);
                               }
                           });
                           Q_EMIT w.View()->CellEditRequested(w.Grid().ColCount() - 2,
                                                              rowOf(w.Grid(), u"Umsatzerlöse"_s));
                           QImage picture = windowPicture(w);
                           markSaved(w.Grid());
                           return picture;
                       }});
    // the row dialog saved with a new formula: the row and what reads it grey
    entries.push_back({u"sarvelo_zeilendialog_veraltet"_s, [file = files.at(1)] {
                           TfMainSarvelo w;
                           w.resize(1100, 480);
                           computedSheetWithReaders(w, file);
                           w.show();
                           QApplication::processEvents();
                           w.Grid().SetRow(rowOf(w.Grid(), u"Rohertrag"_s));
                           QTimer::singleShot(0, &w, [] {
                               auto *dialog =
                                   qobject_cast<QDialog *>(QApplication::activeModalWidget());
                               if (!dialog)
                                   return;
                               if (auto *memo = dialog->findChild<QPlainTextEdit *>(u"memFunc"_s))
                                   memo->setPlainText(u"{UMSATZ}"_s);
                               if (auto *ok = dialog->findChild<QAbstractButton *>(u"btOK"_s))
                                   ok->click();
                           });
                           trigger(w, u"acEditRow"_s);
                           QImage picture = windowPicture(w);
                           markSaved(w.Grid());
                           return picture;
                       }});
    entries.push_back({u"sarvelo_passwort"_s, [] {
                           TfPasswordDlg dialog(u"Geheim"_s);
                           dialog.show();
                           QApplication::processEvents();
                           return withFrame(&dialog, dialog.grab().toImage());
                       }});
    return WriteGalleryEntries(args, entries);
}
