// The data list view's printing, export and exchange formats: the list answers the row
// source in both modes, prints with the host's events, hands itself to the spreadsheet,
// writes and reads its exchange formats, and offers all of it in its own context menu.
#include "ui/DBListViewRows.h"

#include "PdfText.h"
#include "common/TestSupport.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Workbook.h"
#include "ui/DBListViewPreload.h"
#include "ui/ListExport.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace PdfText;

namespace {

// Invoices loaded from a dataset: account, amount, date, a note.
class LoadedList
{
public:
    // The mode is set before the load, so the same three invoices end up either as items or in the
    // cache, depending on the flag.
    explicit LoadedList(bool cached)
    {
        ds.AddField(u"KONTO"_s, ftString, 10);
        ds.AddField(u"NETTOBETRAG"_s, ftFloat);
        ds.AddField(u"DATUM"_s, ftDate);
        ds.AddField(u"NOTIZ"_s, ftString, 40);
        ds.AppendRecord({u"70001"_s, 1000.0, QDate(2024, 3, 1), u"erste"_s});
        ds.AppendRecord({u"70001"_s, 234.5, QDate(2024, 3, 2), u"zweite"_s});
        ds.AppendRecord({u"70002"_s, 12.0, QDate(2024, 3, 3), u"dritte"_s});
        // The object name later appears as the row source's component name and as the suggested
        // name of the export file; the window title becomes the caption of the print and the first
        // cell of the sheet.
        list.setObjectName(u"lvRechnungen"_s);
        list.setWindowTitle(u"Rechnungsliste"_s);
        list.SetCached(cached);
        list.SetPreloadQuery(&ds);
        list.Preload(true);
    }

    // Declared before the list, so the list is destroyed first and the dataset it was given a
    // pointer to is still alive at that moment.
    TMemDataSet ds;
    TDBListViewPreload list;
};

// A list whose items are filled by hand.
void fillItems(TDBListViewPreload &list, int columns, const QList<QStringList> &rows)
{
    // With a column count of 0 no column is added, so a second call can append rows to a list that
    // already has its columns.
    for (int c = 0; c < columns; ++c)
        list.AddColumn()->SetCaption(u"Spalte %1"_s.arg(c + 1));
    for (int r = 0; r < rows.size(); ++r) {
        TListItem *item = list.AddNewItem();
        // An empty row gives an empty caption here, because value(0) does not fail on a missing
        // entry; mid(1) passes on whatever follows as sub items.
        item->SetCaption(rows[r].value(0));
        item->SetSubItems(rows[r].mid(1));
        // The numbering restarts at 100 with each call, so rows from a second call on the same
        // list repeat the data numbers of the first.
        item->SetData(100 + r);
    }
}

// Turns each item into one string, so that two lists can be compared whole: caption a, sub items
// Müller and 1,5 and data 100 become "a|Müller|1,5#100". A row short of sub items shows fewer
// bars.
QStringList itemTexts(TDBListViewPreload &list)
{
    QStringList out;
    for (int r = 0; r < list.ItemsCount(); ++r) {
        const TListItem *item = list.Item(r);
        out << (QStringList{item->Caption()} + item->SubItems()).join(u'|') + u'#' +
                   QString::number(item->Data());
    }
    return out;
}

// Prints into a PDF file through the program's printer.
QString printToPdf(const QString &test)
{
    // Must be called before the print starts. The printer belongs to the whole program, so the
    // format and file name stay set on it after the test that chose them.
    const QString file = TestSupport::FreshDir(test) + u"/liste.pdf"_s;
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(file);
    return file;
}

// While an object of this class lives, workbooks meant for the spreadsheet are only noted by file
// name and nothing is opened; the destructor puts the previous opener back.
class KeptRowWorkbooks
{
public:
    KeptRowWorkbooks()
    {
        // The setter returns the opener it replaces, which is kept for the destructor. The lambda
        // holds this object's address, so the object must not be copied or moved while it is
        // installed.
        m_previous = SetSpreadsheetOpener([this](const QString &file) {
            files << file;
            // Reports success, so the exporting code carries on as if the spreadsheet had taken
            // the file.
            return true;
        });
    }
    ~KeptRowWorkbooks() { SetSpreadsheetOpener(m_previous); }
    QStringList files;

private:
    TSpreadsheetOpener m_previous;
};

} // namespace

TEST(DBListViewOutputTest, TheListAnswersAsRowSourceInBothModes)
{
    // Open list and cache go through the same expectations, so any difference between the two
    // modes shows up; the mode is printed where texts or order could differ.
    for (const bool cached : {false, true}) {
        LoadedList l(cached);
        TDBListViewPreload &list = l.list;
        // The index is the display position and the value is the column: position 0 shows column
        // 2, the date, and column 1, the amount, stands at position 2.
        TManyIntegers order{};
        order[0] = 2;
        order[1] = 0;
        order[2] = 1;
        order[3] = 3;
        list.SetOrderArray(order);
        // Width 0 hides the note, yet it still counts: ColumnCount stays 4 and the display order
        // still names column 3.
        list.SetColumnWidth(3, 0);
        list.SetMultiSelect(true);
        list.SetRowSelected(2, true);

        TDBListViewRows rows(list);
        EXPECT_EQ(rows.ComponentName(), u"lvRechnungen"_s);
        EXPECT_EQ(rows.Caption(), u"Rechnungsliste"_s);
        EXPECT_EQ(rows.ColumnCount(), 4);
        EXPECT_EQ(rows.RowCount(), 3);
        EXPECT_EQ(rows.DisplayOrder(), (QList<int>{2, 0, 1, 3})) << cached;
        EXPECT_EQ(rows.HeaderCaption(1), u"Nettobetrag"_s);
        EXPECT_EQ(rows.HeaderAlignment(1), Qt::AlignRight);
        EXPECT_EQ(rows.HeaderAlignment(0), Qt::AlignLeft);
        EXPECT_EQ(rows.ColumnWidth(3), 0);
        // a cached list shows the cache's texts of its values: a float without display
        // format as "%.2n", the same text the open list shows
        EXPECT_EQ(rows.CellText(1, 0), u"1.000,00"_s) << cached;
        // Cells are addressed by column and row, not by display position: column 1 is the amount
        // although it is shown third. The number comes unformatted, beside the text 234,50.
        EXPECT_DOUBLE_EQ(rows.CellFloat(1, 1), 234.5);
        EXPECT_EQ(rows.CellText(2, 2), u"03.03.2024"_s);
        // The account is a string field, but its values 70001, 70001 and 70002 are all whole
        // numbers, so the type follows the contents.
        EXPECT_EQ(rows.ColumnType(0), sctInteger);
        EXPECT_EQ(rows.ColumnType(1), sctNumeric);
        EXPECT_EQ(rows.ColumnType(2), sctDateTime);
        // Two decimals as in the shown texts, although the value 234.5 itself needs only one.
        EXPECT_EQ(rows.GuessDecimals(1), 2) << cached;
        EXPECT_EQ(rows.SelCount(), 1);
        EXPECT_TRUE(rows.RowSelected(2));
        EXPECT_EQ(rows.SubItemCount(0), 3);
        QString caption;
        QStringList subItems;
        // The first column is the caption and the other three are sub items, in column order.
        // Neither the changed display order nor the hidden note alters that.
        rows.ItemTexts(1, caption, subItems);
        EXPECT_EQ(caption, u"70001"_s);
        EXPECT_EQ(subItems, (QStringList{u"234,50"_s, u"02.03.2024"_s, u"zweite"_s})) << cached;
    }
}

TEST(DBListViewOutputTest, PrintsWithTheListsPropertiesAndEvents)
{
    // A fixed clock keeps the print independent of the day it runs; the empty provider set after
    // the print removes it again.
    SetNowProvider([] { return FromQDateTime(QDateTime({2024, 3, 14}, {10, 15})); });
    const QString pdf = printToPdf(u"list-print"_s);
    LoadedList l(false);
    TDBListViewPreload &list = l.list;
    // Together with sort column 0 this groups by account: 70001 with two rows, 70002 with one.
    list.SetPrintGrouped(true);
    list.SetSortColumn(0);
    list.SetColumnWidth(3, 1); // the note is not printed
    int oldSumsTop = -1;
    int sumsTop = -1;
    int prints = 0;
    // Called for the line of carried sums, which is printed above the first row. The handler can
    // replace texts and move the print position before that line is drawn.
    list.OnPrintOldSums = [&](TDBListViewPreload &sender, QStringList &texts, bool &) {
        EXPECT_TRUE(sender.IsPrinting());
        texts[1] = u"Übertrag"_s;
        // Noted before the 100 units are added, so the later comparison with the closing sums has
        // to allow for them.
        oldSumsTop = sender.TopCounter();
        sender.SetTopCounter(sender.TopCounter() + 100); // leaves room for something own
    };
    list.OnPrintSums = [&](TDBListViewPreload &sender, QStringList &texts, bool &) {
        texts[1] = u"Endsumme"_s;
        sumsTop = sender.TopCounter();
        // A print requested from inside a print event does not nest but waits for the running one
        // to end. The counter limits this to one request; without it each print would ask for
        // another.
        if (++prints == 1)
            sender.Print(1.0); // runs after this print
    };
    QStringList groupLast;
    // Called at the end of a group with its last item: for account 70001 that is the row of
    // 02.03.2024, and the sum is 1000 + 234.5 = 1.234,50.
    list.OnPrintGroup = [&](TDBListViewPreload &, QStringList &texts, TListItem *cur, bool &) {
        groupLast << cur->SubItems().value(1) + u'=' + texts.value(1);
        return true;
    };
    list.Print(1.0);
    SetNowProvider({});

    // Both prints are finished when the outer call returns, which is why the two group lines also
    // appear twice below.
    EXPECT_EQ(prints, 2);
    EXPECT_FALSE(list.IsPrinting());
    EXPECT_EQ(groupLast, (QStringList{u"02.03.2024=1.234,50"_s, u"03.03.2024=12,00"_s,
                                      u"02.03.2024=1.234,50"_s, u"03.03.2024=12,00"_s}));
    EXPECT_GT(sumsTop, oldSumsTop + 100);
    const std::vector<Word> words = pdfWords(pdf);
    // Two prints went to the same file name, yet the caption is found once, so the file holds a
    // single print.
    EXPECT_EQ(find(words, u"Rechnungsliste"_s).size(), 1u);
    EXPECT_EQ(find(words, u"Nettobetrag"_s).size(), 1u);
    EXPECT_TRUE(find(words, u"Notiz"_s).empty());
    EXPECT_TRUE(find(words, u"erste"_s).empty());
    const Word carried = find(words, u"Übertrag"_s).at(0);
    const Word header = find(words, u"Nettobetrag"_s).at(0);
    const Word firstRow = find(words, u"1.000,00"_s).at(0);
    // the line is printed where the host left TopCounter: 100 units below the header
    EXPECT_GT(carried.y1 - header.y2, 100 * 72.0 / 96 * 0.9);
    EXPECT_LT(carried.y2, firstRow.y1);
    // Equal right edges within 4 points show that the group sum is aligned right under its header.
    EXPECT_NEAR(find(words, u"1.234,50"_s).at(0).x2, header.x2, 4.0);
}

TEST(DBListViewOutputTest, HandsItselfToTheSpreadsheetAsShown)
{
    for (const bool cached : {false, true}) {
        LoadedList l(cached);
        TDBListViewPreload &list = l.list;
        // Swaps the first two columns, so the amount lands in sheet column 0 and the account in
        // column 1.
        TManyIntegers order{};
        order[0] = 1;
        order[1] = 0;
        order[2] = 2;
        order[3] = 3;
        list.SetOrderArray(order);
        list.SetColumnWidth(3, 0);
        TDBListViewRows rows(list);
        TListExporter exporter(rows);
        THojaCalc calc(thcExcel, false);
        exporter.FillSheet(calc, false, true, u"Liste"_s);
        const TWorksheet &s = *calc.ActiveSheet();
        // Sheet cells count from zero as row, column: the title is in row 0, the headers in row 2,
        // the data in rows 3 to 5 and the sum in row 6.
        EXPECT_EQ(s.Value(0, 0).Text, u"Rechnungsliste"_s);
        EXPECT_EQ(s.Value(2, 0).Text, u"Nettobetrag"_s);
        EXPECT_EQ(s.Value(3, 0).Number, 1000.0);
        EXPECT_EQ(s.Value(4, 0).Number, 234.5);
        EXPECT_EQ(s.Value(3, 1).Number, 70001); // the column holds integers only
        // Dates are stored as day numbers: 1 January 2024 is 45292, and 3 March lies 62 days
        // later.
        EXPECT_EQ(s.Value(5, 2).Number, 45354); // 03.03.2024
        EXPECT_TRUE(s.ColumnHidden(3));
        // Zero-based rows 3 to 5 are A4 to A6 in the formula. Its computed value is 1000 + 234.5 +
        // 12 = 1246.5.
        EXPECT_EQ(s.Value(6, 0).Text, u"=SUM(A4:A6)"_s);
        EXPECT_DOUBLE_EQ(s.Value(6, 0).Number, 1246.5);
    }

    LoadedList l(false);
    // Has to exist before the export, which would otherwise go to the opener installed before.
    KeptRowWorkbooks desktop;
    int exported = 0;
    l.list.OnExportRow = [&](TDBListViewPreload &sender, int, int &) {
        EXPECT_EQ(&sender, &l.list);
        ++exported;
    };
    l.list.OLEtoEXCEL(false, false, u"Liste"_s);
    EXPECT_EQ(exported, 3);
    ASSERT_EQ(desktop.files.size(), 1);
    // A missing file would have size 0, so this also shows that the workbook is still there after
    // it was handed over.
    EXPECT_GT(QFileInfo(desktop.files[0]).size(), 1000);

    // While cells can be edited the export throws, and no second file reaches the opener. Copying
    // to the clipboard still works in that state.
    l.list.SetCellEditEnabled(true);
    EXPECT_THROW(l.list.OLEtoEXCEL(false, false, u"Liste"_s), Exception);
    EXPECT_EQ(desktop.files.size(), 1);

    l.list.CopyToClipboard(true);
    EXPECT_TRUE(
        TestSupport::ClipboardText().startsWith(u"Konto\tNettobetrag\tDatum\tNotiz\t\r\n"
                                                u"70001\t1.000,00\t01.03.2024\terste\t\r\n"_s));
}

TEST(DBListViewOutputTest, ItemFileAndItemTextKeepTheListWholeOrUnchanged)
{
    TDBListViewPreload source;
    // The second and third rows are short on purpose: one has an empty caption and a single sub
    // item, the other no sub items.
    fillItems(source, 3, {{u"a"_s, u"Müller"_s, u"1,5"_s}, {QString(), u"x"_s}, {u"c"_s}});
    // Set by hand so that the save can be seen to clear it.
    source.SetModified(true);
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    source.SaveItemsToFile(file);
    EXPECT_FALSE(source.Modified());

    TDBListViewPreload target;
    fillItems(target, 3, {{u"alt"_s}});
    // Writing left the position at the end, so it has to go back before reading. Loading replaces
    // the old content, and short rows stay short.
    file.seek(0);
    target.LoadItemsFromFile(file);
    EXPECT_EQ(itemTexts(target), itemTexts(source));

    // a damaged file: the list keeps its items
    QBuffer damaged;
    // The last three bytes are cut off. The data is set before opening because an open QBuffer
    // refuses it.
    damaged.setData(file.data().left(file.data().size() - 3));
    damaged.open(QIODevice::ReadOnly);
    const QStringList before = itemTexts(target);
    EXPECT_THROW(target.LoadItemsFromFile(damaged), EReadError);
    EXPECT_EQ(itemTexts(target), before);

    // the item text appends; another column count changes nothing
    const QString text = source.SaveItemsToDBdataStr(u';');
    // The leading 4 counts the three columns plus the data number; the captions follow, then the
    // cells row by row, each value ended by the separator.
    EXPECT_TRUE(text.startsWith(u"4;Spalte 1;Spalte 2;Spalte 3;data;a;Müller;1,5;100;"_s));
    target.LoadItemsFromDBdataStr(text, u';');
    EXPECT_EQ(target.ItemsCount(), 6);
    // The first three items are the earlier ones. In this format short rows are filled up to the
    // column count, so "|x" comes back as "|x|" and "c" as "c||".
    EXPECT_EQ(itemTexts(target).mid(3),
              (QStringList{u"a|Müller|1,5#100"_s, u"|x|#101"_s, u"c||#102"_s}));
    TDBListViewPreload narrow;
    fillItems(narrow, 2, {{u"bleibt"_s, u"da"_s}});
    EXPECT_THROW(narrow.LoadItemsFromDBdataStr(text, u';'), Exception);
    EXPECT_EQ(itemTexts(narrow), (QStringList{u"bleibt|da#100"_s}));
    // Adds only a row, whose cell contains the separator itself. It could not be read back
    // unambiguously, so writing it throws.
    fillItems(source, 0, {{u"d"_s, u"e;f"_s}});
    EXPECT_THROW(source.SaveItemsToDBdataStr(u';'), EWriteError);

    // a cached list holds no items of its own to load into
    LoadedList cached(true);
    // Rewound to a complete file, so the exception comes from the cached mode and not from the
    // data.
    file.seek(0);
    EXPECT_THROW(cached.list.LoadItemsFromFile(file), Exception);
    EXPECT_EQ(cached.list.ItemsCount(), 3);
}

TEST(DBListViewOutputTest, DatFileThroughTheDialog)
{
    LoadedList l(false);
    TRecordingResponder &dialogs = TestSupport::Responder();
    const QString dir = TestSupport::FreshDir(u"list-dat-query"_s);
    // There is one answer for two dialogs: the first call uses it up, and the second finds none
    // and counts as cancelled.
    dialogs.fileAnswers = {dir + u"/liste.dat"_s};
    l.list.WriteDatQuery();
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    // With no earlier choice the dialog suggests the list's object name in the temporary
    // directory.
    EXPECT_EQ(dialogs.fileRequests[0].fileName, u"lvRechnungen.dat"_s);
    EXPECT_EQ(dialogs.fileRequests[0].initialDir, QDir::tempPath());
    EXPECT_EQ(dialogs.fileRequests[0].filter, u"TAB getrennte Datei|*.dat"_s);
    QFile f(dir + u"/liste.dat"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each field is followed by a tab, the last one included, and each line ends in CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("Konto\tNettobetrag\tDatum\tNotiz\t\r\n"
                                      "70001\t1.000,00\t01.03.2024\terste\t\r\n"
                                      "70001\t234,50\t02.03.2024\tzweite\t\r\n"
                                      "70002\t12,00\t03.03.2024\tdritte\t\r\n"));

    // the next time the dialog starts at the file chosen; cancelling writes nothing
    l.list.WriteDatQuery();
    ASSERT_EQ(dialogs.fileRequests.size(), 2);
    EXPECT_EQ(dialogs.fileRequests[1].initialDir, dir);
    EXPECT_EQ(dialogs.fileRequests[1].fileName, u"liste.dat"_s);
}

TEST(DBListViewOutputTest, OwnContextMenuPrintsAndExports)
{
    LoadedList l(false);
    TDBListViewPreload &list = l.list;
    QMenu *own = list.PopupMenuPrivate();
    ASSERT_NE(own, nullptr);
    QStringList entries;
    // The object names are checked along with the texts because the entries are looked up by them
    // further down.
    for (QAction *a : own->actions())
        entries << a->objectName() + u'=' + a->text();
    EXPECT_EQ(entries, (QStringList{u"pmPrint=&drucken"_s, u"pmToExcel=Übergabe nach &EXCEL"_s,
                                    u"pmSelectionToExcel=Übergabe nach EXCEL (&Markierung)"_s}));

    // the host's menu wins unless the list's own is asked for first
    QMenu host;
    list.SetPopupMenu(&host);
    list.SetPopupDefault(true);
    EXPECT_FALSE(list.PopupDefault());
    EXPECT_EQ(list.PopupMenu(), &host);
    // With the host's menu taken away, the same request for the list's own menu now succeeds.
    list.SetPopupMenu(nullptr);
    list.SetPopupDefault(true);
    EXPECT_TRUE(list.PopupDefault());
    EXPECT_EQ(list.PopupMenu(), own);
    list.SetPopupMenu(&host); // not taken, not remembered
    EXPECT_EQ(list.PopupMenu(), own);
    list.SetPopupDefault(false);
    EXPECT_EQ(list.PopupMenu(), nullptr);

    QAction *selection = own->findChild<QAction *>(u"pmSelectionToExcel"_s);
    ASSERT_NE(selection, nullptr);
    // The entries are brought up to date when the menu is about to show, so the signal is sent by
    // hand instead of opening the menu. The export of the selection is hidden without multiple
    // selection, disabled while no row is selected and enabled once one is.
    Q_EMIT own->aboutToShow();
    EXPECT_FALSE(selection->isVisible());
    list.SetMultiSelect(true);
    Q_EMIT own->aboutToShow();
    EXPECT_TRUE(selection->isVisible());
    EXPECT_FALSE(selection->isEnabled());
    list.SetRowSelected(1, true);
    Q_EMIT own->aboutToShow();
    EXPECT_TRUE(selection->isEnabled());

    KeptRowWorkbooks desktop;
    own->findChild<QAction *>(u"pmToExcel"_s)->trigger();
    selection->trigger();
    EXPECT_EQ(desktop.files.size(), 2);
    // Redirects the printer before the menu entry prints. The note column has its normal width
    // here, so its text is found in the file.
    const QString pdf = printToPdf(u"list-menu-print"_s);
    own->findChild<QAction *>(u"pmPrint"_s)->trigger();
    EXPECT_EQ(find(pdfWords(pdf), u"zweite"_s).size(), 1u);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}
