// The balance engine's host window on the demo balance reports, offscreen to PNG files:
//   sarvelo_gallery <folder> [name ...]
// Each demo report as opened and after the calculation (without a database the data columns
// stay empty), the P&L zoomed, the in-place editor over a caption, the password question,
// the row and column settings dialogs as the host's menu opens them.

#include "GalleryRun.h"

#include "balancepanel/forms/cDBMemoLimit.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/forms/ufPasswordDlg.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "makedemo/DemoBalanceReports.h"
#include "platform/Dialogs.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>

using namespace Qt::Literals::StringLiterals;

namespace {

QImage windowPicture(QWidget &window)
{
    window.show();
    QApplication::processEvents();
    return withFrame(&window, window.grab().toImage());
}

// The modal dialog a host command opens, pictured and then cancelled.
QImage dialogOfCommand(TfMainSarvelo &window, const QString &actionName)
{
    window.show();
    QApplication::processEvents();
    QImage picture;
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        picture = withFrame(dialog, dialog->grab().toImage());
        dialog->reject();
    });
    if (auto *action = window.findChild<QAction *>(actionName))
        action->trigger();
    return picture;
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
    QTemporaryDir reports;
    const QStringList files = DemoClient::WriteDemoBalanceReports(reports.path());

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
                           w.show();
                           QApplication::setActiveWindow(&w);
                           QImage picture;
                           QTimer::singleShot(0, &w, [&] {
                               auto *editor = w.View()->viewport()->findChild<TfEditCell *>();
                               if (!editor)
                                   return;
                               for (QChar c : u"Umsatzerlöse Inland"_s) {
                                   QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                                   QApplication::sendEvent(editor->Memo(), &key);
                               }
                               picture = withFrame(&w, w.grab().toImage());
                               QTest::keyClick(editor->Memo(), Qt::Key_Escape);
                           });
                           w.View()->EditCellHook(1, 2);
                           return picture;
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
    entries.push_back({u"sarvelo_passwort"_s, [] {
                           TfPasswordDlg dialog(u"Geheim"_s);
                           dialog.show();
                           QApplication::processEvents();
                           return withFrame(&dialog, dialog.grab().toImage());
                       }});
    return WriteGalleryEntries(args, entries);
}
