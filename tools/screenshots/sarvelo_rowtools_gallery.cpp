// The row tools of the host on a demo report, offscreen to PNG files:
//   sarvelo_rowtools_gallery <folder> [name ...]
// The "Bearbeiten" menu, the context menus of a row marker, a column heading and a cell,
// the dialogs "Zeileneigenschaften", "Zeilen sortieren" and "Konto suchen", the sheet
// after a sort with traffic-light colours, and a row marker clicked after a block of cells.

#include "GalleryRun.h"

#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalanceRowCommands.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "makedemo/DemoBalanceReports.h"
#include "platform/Dialogs.h"
#include "ui/QtServices.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands at file scope, so it is constructed before main starts and outlives the window and the
// dialogs made there. Its texts are read again once the pictures are written.
TRecordingResponder responder; // no message box waits offscreen

// The menu must not be null. popup() returns at once, unlike exec(), so the code can go on to
// paint and grab the menu while it is open; it has to be grabbed before hide().
QImage menuPicture(QMenu *menu)
{
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    QImage image = menu->grab().toImage();
    menu->hide();
    return image;
}

// Shown without exec(), so no modal loop waits for an answer and nothing is accepted: the dialog
// is a picture of its opening state. The first round of events lets it lay itself out,
// adjustSize() then fits it to its contents, and the second round delivers the resize before the
// grab.
QImage dialogPicture(QDialog &dialog)
{
    dialog.show();
    QApplication::processEvents();
    dialog.adjustSize();
    QApplication::processEvents();
    return withFrame(&dialog, dialog.grab().toImage());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 9));
    GalleryArgs args;
    // A value here is an exit code and ends the program before any window is built.
    if (auto code = ReadGalleryArgs("sarvelo_rowtools_gallery", args))
        return *code;
    // Qt's own texts (the keys in the menus) in German, as the program has them
    InstallQtServices();
    // Set before the report is opened, so that a message raised while loading is recorded too.
    SetDialogResponder(&responder);
    RegisterBalancePanelClasses();
    InitBalancePanel();
    InstallBalancePanelForms();

    // Declared before the window, so the folder with the reports is removed after the window is
    // destroyed.
    QTemporaryDir root;
    const QStringList files = DemoClient::WriteDemoBalanceReports(root.path());
    TfMainSarvelo w;
    w.resize(1200, 700);
    w.show();
    // The size is tested first because at(1) needs at least two files.
    if (files.size() < 2 || !w.FileOpen(files.at(1))) {
        std::fprintf(stderr, "no demo report\n");
        return 1;
    }
    QApplication::processEvents();
    TBalanceGrid &grid = w.Grid();
    // Column 2, or the last column on a narrower sheet: with 2 columns, 0 and 1, this gives 1.
    const int valueColumn = qMin(2, grid.ColCount() - 1);

    // The entries capture by reference and share this one window and grid, unlike a gallery that
    // opens a window for each picture. What one entry changes, such as selection, values or row
    // order, is still there for the entries after it.
    std::vector<GalleryEntry> entries;
    entries.push_back({u"zeilen_menu_bearbeiten"_s,
                       [&] { return menuPicture(w.findChild<QMenu *>(u"mBearbeiten"_s)); }});
    // Column 0 holds the row markers, so column 0 with row 3 asks for a marker's menu. Row 0 holds
    // the headings; the next two entries use it and an inner cell.
    entries.push_back(
        {u"zeilen_kontext_zeilenkopf"_s, [&] { return menuPicture(w.RowToolsContextMenu(0, 3)); }});
    entries.push_back({u"zeilen_kontext_spaltenkopf"_s,
                       [&] { return menuPicture(w.RowToolsContextMenu(valueColumn, 0)); }});
    entries.push_back({u"zeilen_kontext_zelle"_s,
                       [&] { return menuPicture(w.RowToolsContextMenu(valueColumn, 3)); }});
    entries.push_back({u"zeilen_eigenschaften"_s, [&] {
                           // Two arguments choose the rows, but the dialog's values are read from
                           // row 3 alone. Without a row object there, the values stay at their
                           // defaults.
                           grid.SelectRows(3, 4);
                           TRowProperties values;
                           if (const TRowObject *row = grid.GetRowObject(3))
                               values = RowPropertiesOf(*row);
                           TfRowProperties dialog(values, true, &w);
                           return dialogPicture(dialog);
                       }});
    entries.push_back({u"zeilen_sortieren"_s, [&] {
                           // The dialog is drawn and then destroyed without being accepted, so
                           // this entry leaves the row order as it is.
                           TfSortRows dialog(grid, valueColumn, &w);
                           return dialogPicture(dialog);
                       }});
    entries.push_back({u"zeilen_konto_suchen"_s, [&] {
                           TfAccountQuery dialog(u"Konto suchen"_s, 1, 8400, &w);
                           return dialogPicture(dialog);
                       }});
    entries.push_back({u"zeilen_sortiert_ampel"_s, [&] {
                           // values of their own: the gallery runs without a database
                           const double values[] = {41000, 128500, 0, -2300, 77000};
                           // The five values repeat down the sheet: row 1 gets 41000, row 5 gets
                           // 77000 and row 6 gets 41000 again. Zero and a negative value are among
                           // them.
                           for (int r = 1; r < grid.RowCount(); ++r) {
                               // The value goes in before the text, because the text is formatted
                               // from the cell object.
                               grid.SetCellValue(valueColumn, r, values[(r - 1) % 5]);
                               grid.SetCells(valueColumn, r,
                                             TBalanceGrid::FormatValue(
                                                 *grid.GetCellObject(valueColumn, r), QString()));
                           }
                           // shown as computed, not as stale
                           {
                               // Supplies the change that SetExecuted asks for. The inner braces
                               // end this scope before the cursor moves and the sort begins.
                               const TBalanceChangeScope change(grid, u"Galerie");
                               for (int r = 1; r < grid.RowCount(); ++r)
                                   if (TRowObject *row = grid.GetRowObject(r))
                                       row->SetExecuted(change.Change(), true);
                               // The column carries a mark of its own beside those of the rows.
                               if (TColObject *column = grid.GetColObject(valueColumn))
                                   column->SetExecuted(change.Change(), true);
                           }
                           grid.SetCol(valueColumn);
                           grid.SetRow(3);
                           grid.SortRows(valueColumn, 3, true, 2);
                           // Moves the cursor off the sorted column before the picture is taken.
                           grid.SetCol(1);
                           grid.SetRow(1);
                           w.View()->Refresh();
                           QApplication::processEvents();
                           return withFrame(&w, w.grab().toImage());
                       }});
    // a block of cells chosen, then a click on a row marker: only the row is highlighted
    entries.push_back({u"zeilen_zeilenkopf_klick"_s, [&] {
                           QApplication::setActiveWindow(&w);
                           QWidget *port = w.View()->viewport();
                           // Sends the event straight to the viewport and returns once it is
                           // handled. The last argument is the state of the buttons after the
                           // event: left while pressing and dragging, none on release.
                           const auto mouse = [port](QEvent::Type type, const QPoint &at,
                                                     Qt::MouseButtons buttons) {
                               QMouseEvent event(type, QPointF(at), QPointF(port->mapToGlobal(at)),
                                                 Qt::LeftButton, buttons, Qt::NoModifier);
                               QApplication::sendEvent(port, &event);
                           };
                           const QPoint from = w.View()->CellRect(valueColumn, 2).center();
                           // One column and one row further than the start: with value column 2
                           // the drag runs from cell 2,2 to cell 3,3.
                           const QPoint to = w.View()->CellRect(valueColumn + 1, 3).center();
                           mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
                           mouse(QEvent::MouseMove, to, Qt::LeftButton);
                           mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
                           // Row 5 lies outside the dragged block. The position is taken after the
                           // drag, so it fits the view as it then stands.
                           const QPoint marker = w.View()->CellRect(0, 5).center();
                           mouse(QEvent::MouseButtonPress, marker, Qt::LeftButton);
                           mouse(QEvent::MouseButtonRelease, marker, Qt::NoButton);
                           QApplication::processEvents();
                           return withFrame(&w, w.grab().toImage());
                       }});
    // The exit code is kept while the recorded messages are printed; they do not change it.
    const int code = WriteGalleryEntries(args, entries);
    for (const QString &message : responder.Texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(message));
    return code;
}
