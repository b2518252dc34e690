// Renders the data list view offscreen into PNG files: a list with its watermark, the
// cell editor on a cell, the row editor over a row and the column-order dialog.
//
//   listview_gallery <folder> [name ...]
#include "GalleryRun.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "screenshots/GalleryFrame.h"
#include "ui/CheckComboBox.h"
#include "ui/DBListViewPreload.h"
#include "ui/DBListView_MoveColumns.h"
#include "ui/ufInPlaceLineEdit.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The values are column indexes from 0 (cBeleg) to 6 (cBemerkung). They must follow the order of
// the AddField calls in fillInvoices, and the widths in InvoiceWindow use the same order.
enum { cBeleg, cDatum, cKonto, cName, cBetrag, cStatus, cBemerkung };

// Invoices as the invoice book lists them.
void fillInvoices(TMemDataSet &ds)
{
    // The fields are defined before the first record is appended, and AppendRecord below passes
    // its values in this order.
    ds.AddField(u"BELEGNR"_s, ftString, 12).SetDisplayLabel(u"Beleg-Nr."_s);
    ds.AddField(u"BELEGDATUM"_s, ftDate).SetDisplayLabel(u"Belegdatum"_s);
    ds.AddField(u"KONTO"_s, ftString, 10).SetDisplayLabel(u"Kreditor"_s);
    ds.AddField(u"NAME"_s, ftString, 30).SetDisplayLabel(u"Name"_s);
    ds.AddField(u"BRUTTOBETRAG"_s, ftFloat).SetDisplayLabel(u"Bruttobetrag"_s);
    ds.AddField(u"STATUS"_s, ftInteger).SetDisplayLabel(u"Status"_s);
    ds.AddField(u"BEMERKUNG"_s, ftString, 40).SetDisplayLabel(u"Bemerkung"_s);
    // The texts are zero-terminated UTF-16 literals, which keeps the table a plain aggregate;
    // QString::fromUtf16 converts them when the records are appended. An empty note becomes an
    // empty string.
    const struct
    {
        const char16_t *beleg;
        QDate date;
        const char16_t *konto, *name;
        double amount;
        int status;
        const char16_t *note;
    } rows[] = {
        {u"RE-2024-0815",
         {2024, 3, 12},
         u"70010.2",
         u"Bürobedarf Lindner GmbH",
         1190.00,
         1,
         u"Toner und Papier"},
        {u"RE-2024-0816",
         {2024, 3, 12},
         u"70024.2",
         u"Hofmann Elektrotechnik KG",
         4312.75,
         0,
         u"Wartung Q1"},
        {u"RE-2024-0817", {2024, 3, 13}, u"70102.2", u"Schäfer Holzhandel", 862.40, 2, u""},
        {u"GS-2024-0031",
         {2024, 3, 14},
         u"70010.2",
         u"Bürobedarf Lindner GmbH",
         -119.00,
         1,
         u"Gutschrift Rücksendung"},
        {u"RE-2024-0818",
         {2024, 3, 15},
         u"70230.2",
         u"Stadtwerke Kassel",
         2034.18,
         0,
         u"Strom Februar"},
        {u"RE-2024-0819",
         {2024, 3, 18},
         u"70311.2",
         u"Brenner Metallbau",
         15870.00,
         3,
         u"Anzahlung Hallentor"},
        {u"RE-2024-0820", {2024, 3, 19}, u"70024.2", u"Hofmann Elektrotechnik KG", 655.12, 0, u""},
        {u"RE-2024-0821",
         {2024, 3, 20},
         u"70455.2",
         u"Kanzlei Dr. Albrecht",
         1428.00,
         1,
         u"Beratung Jahresabschluss"},
    };
    for (const auto &r : rows)
        ds.AppendRecord({QString::fromUtf16(r.beleg), r.date, QString::fromUtf16(r.konto),
                         QString::fromUtf16(r.name), r.amount, r.status,
                         QString::fromUtf16(r.note)});
    ds.Open();
}

// The main window's list of invoices.
struct InvoiceWindow
{
    // Builds the window in a fixed order: widgets, pick list and colours, then data, then sorting
    // and loading. Column widths and the count in the status line come last because they ask the
    // loaded list for its columns and items.
    InvoiceWindow()
    {
        window.setWindowTitle(u"Lumerant - Rechnungsbuch [Brenner Metallbau]"_s);
        window.resize(820, 330);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(6);
        auto *heading = new QLabel(u"Eingangsrechnungen März 2024"_s, &window);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        // The list and the labels are children of window, which deletes them; the plain pointers
        // below do not own anything.
        list = new TDBListViewPreload(&window);
        list->setObjectName(u"lvRechnungen"_s);
        layout->addWidget(list);
        status = new QLabel(&window);
        layout->addWidget(status);

        TDBListViewPickList &states = list->PickLists().Add();
        states.Column = cStatus;
        // The four texts stand in the order of the status codes 0 to 3 used in fillInvoices, so
        // code 2 belongs to the third text. A new code needs its text at the matching place.
        states.PickList = {u"erfasst"_s, u"freigegeben"_s, u"übergeben"_s, u"storniert"_s};
        list->setAlternatingRowColors(true);
        // The palette is changed in a copy, so it has no effect until setPalette hands it back.
        QPalette pal = list->palette();
        pal.setColor(QPalette::AlternateBase, QColor(0xE0, 0xF8, 0xF8)); // AlternateRowColor
        list->setPalette(pal);
        list->SetGridLines(true);
        fillInvoices(ds);
        list->SetPreloadQuery(&ds);
        // The gallery entries address rows by position in the list, not by record. In ascending
        // text order GS-2024-0031 moves to the top and RE-2024-0815 to 0817 slip down by one,
        // while RE-2024-0818 stays at row 4.
        list->SetSortColumn(cBeleg);
        list->Preload(true);
        // There must be at least as many widths as the list has columns, since the loop runs to
        // ColumnCount(). The seven add up to 752, which fits into the 820 wide window less its two
        // margins of 8.
        const int widths[] = {100, 84, 72, 180, 96, 90, 130};
        for (int c = 0; c < list->ColumnCount(); ++c)
            list->SetColumnWidth(c, widths[c]);
        status->setText(QString::number(list->ItemsCount()) + u" Rechnungen"_s);
    }

    QWidget window;
    TDBListViewPreload *list = nullptr;
    QLabel *status = nullptr;
    TMemDataSet ds;
};

// Showing a window that is already visible changes nothing, so entries that had to show theirs
// earlier can use this too. Pending events are processed first so that layout and painting are up
// to date in the picture.
QImage shot(QWidget &window)
{
    window.show();
    QApplication::processEvents();
    return withFrame(&window, window.grab().toImage());
}

// The window with another top-level window (a pop-up form) painted over it where it
// stands on the screen, on a piece of desktop large enough for both.
QImage shotWith(QWidget &window, QWidget &over)
{
    // Nothing is shown here: the caller must have both windows open and in place, because their
    // positions are compared below.
    const QImage framed = withFrame(&window, window.grab().toImage());
    const QImage top = over.grab().toImage();
    // Border and title must agree with the frame that withFrame draws, since they shift the pop-up
    // from window to picture coordinates. A pop-up 40 right of and 100 below the window lands at
    // (41, 126).
    const int border = 1, title = 26, shadow = 4;
    const QPoint at = over.pos() - window.pos() + QPoint(border, title);
    // The rectangle may start at negative coordinates. If the pop-up begins at x = -20,
    // all.topLeft() has x = -20 as well; subtracting it while drawing moves the window to 20 and
    // the pop-up to 0.
    const QRect all =
        QRect(QPoint(0, 0), framed.size()).united(QRect(at, top.size() + QSize(shadow, shadow)));
    QImage canvas(all.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(184, 198, 216));
    QPainter p(&canvas);
    p.drawImage(-all.topLeft(), framed);
    // Four faint rectangles, each one pixel further right and down, overlap into a shadow. The
    // pixel next to the pop-up is covered four times and the outermost once. The pop-up is drawn
    // afterwards and hides the rest.
    for (int i = 1; i <= shadow; ++i)
        p.fillRect(QRect(at - all.topLeft() + QPoint(i, i), top.size()), QColor(0, 0, 0, 18));
    p.drawImage(at - all.topLeft(), top);
    return canvas;
}

// Pairs picture names with functions that draw them; building the vector runs none of them. Each
// function captures nothing and creates its own InvoiceWindow, so edits or selections made for one
// picture cannot show up in another.
std::vector<GalleryEntry> galleryEntries()
{
    std::vector<GalleryEntry> entries;
    entries.push_back({u"liste-wasserzeichen"_s, [] {
                           InvoiceWindow w;
                           w.window.resize(820, 520);
                           w.list->SetWatermark(u"Testmandant"_s);
                           w.list->SetRowSelected(1, true);
                           w.list->SetFocusedRow(1);
                           return shot(w.window);
                       }});
    entries.push_back({u"liste-zellbearbeitung"_s, [] {
                           InvoiceWindow w;
                           // The window is shown and its events processed before editing starts,
                           // so the list has its final layout when the editor opens on a cell.
                           w.window.show();
                           QApplication::processEvents();
                           w.list->SetCellEditEnabled(true);
                           w.list->Edit(cStatus, 2, false);
                           w.list->Edit(cBemerkung, 2, false);
                           // The editor is fetched after the second Edit call, so the text goes to
                           // the remark cell. Without an editor the picture is still taken, just
                           // without the text.
                           if (TCheckComboBox *box = w.list->CellEditor()) {
                               box->lineEdit()->setText(u"Lieferschein fehlt"_s);
                               // The text has 18 characters, so the cursor stands at its end.
                               box->lineEdit()->setCursorPosition(18);
                           }
                           w.status->setText(u"Zelle bearbeiten: Eingabetaste übernimmt, Esc "
                                             u"verwirft die Änderung"_s);
                           return shot(w.window);
                       }});
    entries.push_back({u"liste-auswahlliste"_s, [] {
                           InvoiceWindow w;
                           w.window.show();
                           QApplication::processEvents();
                           w.list->SetCellEditEnabled(true);
                           // This edits the status column, the one given a pick list in
                           // InvoiceWindow.
                           w.list->Edit(cStatus, 4, false);
                           return shot(w.window);
                       }});
    entries.push_back({u"liste-zeilenbearbeitung"_s, [] {
                           InvoiceWindow w;
                           w.window.show();
                           QApplication::processEvents();
                           w.list->SetFocusedRow(4);
                           w.list->SetRowSelected(4, true);
                           QImage image;
                           // The function is queued before Edit is called and relies on Edit
                           // running an event loop while the form is open. It works on image and w
                           // by reference, so it has to run before this entry returns. If there is
                           // no form, image stays null.
                           QTimer::singleShot(0, [&] {
                               TfInPlaceLineEdit *form = w.list->InPlaceLineEdit();
                               if (!form)
                                   return;
                               // The line edits are told apart by their tag property, 42000 plus
                               // the column index; the remark column is 42006.
                               for (QLineEdit *edit : form->findChildren<QLineEdit *>())
                                   if (edit->property("tag").toInt() == 42000 + cBemerkung)
                                       edit->setText(u"Strom Februar, Abschlag"_s);
                               QApplication::processEvents();
                               image = shotWith(w.window, *form);
                               // The picture is already taken; closing the form lets the waiting
                               // Edit call return, and the cancel result marks the typed text as
                               // not accepted.
                               form->done(mrCancel);
                           });
                           w.list->Edit(-1, true);
                           return image;
                       }});
    entries.push_back({u"spalten-verschieben"_s, [] {
                           InvoiceWindow w;
                           // The width is set to 0 before the dialog is constructed from the list,
                           // so the dialog starts out with a hidden column among the others.
                           w.list->SetColumnWidth(cKonto, 0);
                           TfDBListView_MoveColumns dialog(w.list);
                           dialog.setFont(w.window.font());
                           dialog.dblListViewColumns->SetFocusedRow(3);
                           // Any selection left from before is cleared after the focus is set, so
                           // that row 3 ends up as the selected one.
                           dialog.dblListViewColumns->ClearSelection();
                           dialog.dblListViewColumns->SetRowSelected(3, true);
                           return shot(dialog);
                       }});
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen in the environment is kept; otherwise offscreen is set. Either way it must
    // be settled before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    GalleryArgs gallery;
    // The test asks whether a code was returned, not whether it is nonzero, so a code of 0 ends
    // the program as well.
    if (const std::optional<int> code = ReadGalleryArgs("listview_gallery", gallery))
        return *code;
    // Style and font are fixed so that the pictures do not depend on the desktop's own settings.
    // Like the German formats below, they are set before any window is created.
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 9));
    SetFormatSettings(TFormatSettings::German());
    return WriteGalleryEntries(gallery, galleryEntries());
}
