// Renders the balance grid's row and column editor dialogs and the range entry offscreen
// into PNG files, so their look can be checked without a display:
//   balance_dialogs_gallery <folder> [name ...]
//
// Each dialog is filled from a row or column of a small report: accounts with ranges of
// both signs, a sum, a formula over named rows, value lines with a selection key, a
// relative balance period. The host's print options and expansion options, and its "Datei",
// "Bericht" and "Einzelkonten" menus, come from the same report.
#include "GalleryRun.h"
#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceFormatCommands.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/forms/ufReportSettings.h"
#include "balancepanel/forms/ufRowObjHeadline.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "fixtures/BalanceSampleSheet.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"
#include "screenshots/GalleryFrame.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// Most dialog entries share this one sample report, and a change made to it by one entry stays for
// those rendered later. An entry that alters it has to put it back, or come late enough in
// galleryEntries() that no later picture depends on the old state.
TBalanceGrid &report()
{
    // Built on the first call and kept for the whole run. The grid is not deleted, so no grid
    // destructor runs at exit, when main's QApplication is already gone.
    static TBalanceGrid *grid = [] {
        auto *g = new TBalanceGrid;
        g->EndLoading();
        g->SetBasisPeriode(202512);
        // The position in this table is the grid row, counted from 1: "Rohertrag" is the fifth
        // entry and so row 5, which the picture "row_sum" asks for. A row inserted in the middle
        // shifts the later ones, and the numbers in galleryEntries() must follow.
        const std::vector<std::tuple<TRowType, QString, QString, QString>> rows = {
            {ptColHeader, u"Bezeichnung"_s, QString(), QString()},
            {ptLeftPage, u"Umsatzerlöse"_s, QString(), QString()},
            {ptAccount, u"Erlöse 19 %"_s, u"+8400 - 8499; [2] -8500; "_s, u"Erloese"_s},
            {ptAccount, u"Wareneinsatz"_s, u"±3400 - 3499; "_s, u"Einsatz"_s},
            {ptSum, u"Rohertrag"_s, QString(), u"Rohertrag"_s},
            {ptCalc, u"Rohertragsquote"_s, u"{Rohertrag} / {Erloese} * 100"_s, QString()},
            {ptManual, u"Planzahl"_s, QString(), QString()},
            {ptLoss, u"Jahresergebnis"_s, QString(), QString()},
            {ptWZ, u"Wertzeilen"_s, u"[0] +1000 - 1999; "_s, QString()},
            {ptKST, u"Kostenstellen"_s, u"+100 - 199; "_s, QString()},
            {ptKOA, u"Kostenarten"_s, u"+4000 - 4999; "_s, QString()},
            {ptPersStat, u"Mitarbeiter"_s, u"{Geschlecht} = \"w\""_s, QString()},
            {ptConst, u"Konstante"_s, QString(), QString()},
        };
        // One row more than the table has entries, since the entries begin at row 1: 13 entries
        // give 14 rows, 0 to 13. Row 0 gets no row object here.
        g->SetRowCount(int(rows.size()) + 1);
        int r = 1;
        for (const auto &[kind, caption, accounts, name] : rows) {
            auto row = std::make_unique<TRowObject>(g);
            row->SetPanelType(kind);
            row->SetCaption(caption);
            // Rows without accounts, such as the sum, keep what a new row object holds; they are
            // not given an empty text.
            if (!accounts.isEmpty())
                row->SetAccounts(accounts);
            g->SetRowObject(r, std::move(row));
            // The row now belongs to the grid and the local pointer is empty after the move, so
            // the name has to be set through the grid.
            if (!name.isEmpty())
                g->GetRowObject(r)->SetPanelName(name);
            ++r;
        }
        // Appends a column: the old count is the index of the new last column, so with one column
        // present the next goes to index 1. The plain pointer is taken before the move empties the
        // smart pointer; it lets the caller fill in the column, which the grid then holds.
        const auto add = [g](auto column) {
            const int c = g->ColCount();
            g->SetColCount(c + 1);
            auto *raw = column.get();
            g->SetColObject(c, std::move(column));
            return raw;
        };
        // Starts from the heading column alone, so that the columns added below get the indexes 1
        // to 8 in the order of the calls. The "col_" pictures address them by these indexes.
        g->SetColCount(1);
        g->SetColObject(0, std::make_unique<TColObjHeadline>(g, 0));
        g->GetColObject(0)->SetCaption(u"Bezeichnung"_s);
        auto *range = add(std::make_unique<TColObjRange>(g));
        range->SetCaption(u"Ist {bisPeriode}/{bisJahr}"_s);
        range->SetColumnName(u"Ist"_s);
        // A fixed start with a relative end: this is the relative balance period the column's
        // dialog has to show.
        range->SetPeriodFrom(202501);
        range->SetPeriodTo(-1);
        auto *plan = add(std::make_unique<TColObjPlan>(g));
        plan->SetCaption(u"Plan"_s);
        plan->SetColumnName(u"Plan"_s);
        plan->SetPlanname(u"Budget 2025"_s);
        auto *kst = add(std::make_unique<TColObjKST>(g));
        kst->SetCaption(u"Kostenstellen"_s);
        kst->SetAccounts(u"+100 - 199; +300; "_s);
        kst->SetWZZuordnung(112);
        auto *wz = add(std::make_unique<TColObjWZ>(g));
        wz->SetCaption(u"Wertzeilen"_s);
        wz->SetAccounts(u"+1000 - 1999; "_s);
        auto *manual = add(std::make_unique<TColObjManual>(g));
        manual->SetCaption(u"Korrektur"_s);
        auto *calc = add(std::make_unique<TColObjCalc>(g));
        calc->SetCaption(u"Abweichung"_s);
        // This column is given the captions of its two operands, read back from the columns, so
        // both captions must be set before. The formula and percent columns below refer to "Ist"
        // and "Plan" by column name instead.
        calc->SetColumn1(range->Caption());
        calc->SetColumn2(plan->Caption());
        auto *formula = add(std::make_unique<TColObjCalc2>(g));
        formula->SetCaption(u"Quote"_s);
        // The condition keeps a plan of 0 from being a divisor: an actual of 50 against a plan of
        // 200 gives 25, against a plan of 0 the result is 0.
        formula->SetExpression(u"IF({Plan} <> 0, {Ist} / {Plan} * 100, 0)"_s);
        auto *percent = add(std::make_unique<TColObjPercent>(g));
        percent->SetCaption(u"Anteil"_s);
        percent->SetColumn(u"Ist"_s);
        return g;
    }();
    return *grid;
}

// Uses show() and not exec(), which would wait for a user. The events are processed before the
// grab so that layout and first painting are done. The dialog stays the caller's and must live
// until this returns.
QImage shoot(QDialog *dlg)
{
    dlg->show();
    QApplication::processEvents();
    return withFrame(dlg, dlg->grab().toImage());
}

// Collects the pictures as functions; no dialog or window is made until WriteGalleryEntries calls
// render, so entries that are not wanted cost nothing. The functions run after this one has
// returned, hence they capture copies. They run in the order of the list, also when names are
// given on the command line, which matters for the entries that change report().
std::vector<GalleryEntry> galleryEntries()
{
    std::vector<GalleryEntry> entries;
    // Picture name and grid row in report(). Row 4 is left out: it is an account row like row 3.
    const std::vector<std::pair<QString, int>> rows = {
        {u"row_caption"_s, 1}, {u"row_text"_s, 2},   {u"row_accounts"_s, 3},  {u"row_sum"_s, 5},
        {u"row_calc"_s, 6},    {u"row_manual"_s, 7}, {u"row_saldo"_s, 8},     {u"row_wz"_s, 9},
        {u"row_kst"_s, 10},    {u"row_koa"_s, 11},   {u"row_persstat"_s, 12}, {u"row_const"_s, 13},
    };
    // The row number is copied into the function, because the table it comes from is gone when the
    // picture is rendered.
    for (const auto &[name, r] : rows)
        entries.push_back({name, [r = r] {
                               auto dlg = CreateRowDialog(*report().GetRowObject(r), {20, 20});
                               return shoot(dlg.get());
                           }});
    // Picture name and column index, in the order in which report() adds its columns.
    const std::vector<std::pair<QString, int>> columns = {
        {u"col_headline"_s, 0}, {u"col_range"_s, 1}, {u"col_plan"_s, 2},
        {u"col_kst"_s, 3},      {u"col_wz"_s, 4},    {u"col_manual"_s, 5},
        {u"col_calctriv"_s, 6}, {u"col_calc"_s, 7},  {u"col_percent"_s, 8},
    };
    for (const auto &[name, c] : columns)
        entries.push_back({name, [c = c] {
                               auto dlg = CreateColumnDialog(*report().GetColObject(c), {20, 20});
                               return shoot(dlg.get());
                           }});
    entries.push_back(
        {u"col_range_pw"_s, [] {
             // The report type is switched just while the dialog is created and set back before
             // the picture is taken, so the picture shows what the dialog took over on creation.
             // It goes back to repFiBu as a fixed value, not to one remembered beforehand.
             report().ChangeSettings([&](TBalanceReportSettings &s) { s.ReportType = repPWstat; });
             auto dlg = CreateColumnDialog(*report().GetColObject(1), {20, 20});
             report().ChangeSettings([&](TBalanceReportSettings &s) { s.ReportType = repFiBu; });
             return shoot(dlg.get());
         }});
    for (auto [name, kind] : {std::pair{u"entry_accounts"_s, TfKonteneingabe::ekAccounts},
                              std::pair{u"entry_wz"_s, TfKonteneingabe::ekWZ},
                              std::pair{u"entry_kst"_s, TfKonteneingabe::ekKST}})
        entries.push_back({name, [kind = kind] {
                               TfKonteneingabe dlg(nullptr, kind);
                               // All three kinds get the same input, so the pictures differ by the
                               // kind of entry alone.
                               dlg.Preset(u"2"_s, u"8400.0"_s, u"8499.0"_s, atPositive);
                               return shoot(&dlg);
                           }});
    // the report settings, one picture per tab, and the lock tab behind its password
    const QStringList tabs = {u"settings_allgemein"_s, u"settings_darstellung"_s,
                              u"settings_variablen"_s, u"settings_sperren"_s};
    // The index serves both as picture name and as tab number, so the names above must stand in
    // the order of the dialog's tabs.
    for (int i = 0; i < tabs.size(); ++i)
        entries.push_back(
            {tabs.at(i), [i] {
                 // The sample values go into a local settings object that is not written back, so
                 // the shared report keeps its own settings for the other entries.
                 TReportSettings settings = ReadReportSettings(report());
                 settings.ReportName = u"Gewinn- und Verlustrechnung"_s;
                 settings.ReportDescription = u"Monatsbericht für die Geschäftsführung"_s;
                 settings.ReportOwner = u"Controlling"_s;
                 // The text value carries its own quotation marks inside the string, while the
                 // number stands bare.
                 settings.Variables = {{u"Mandant"_s, u"\"Demo GmbH\""_s},
                                       {u"Faktor"_s, u"1000"_s}};
                 settings.Lock_PasswordRequired = true;
                 settings.Lock_PasswordLoad = u"Geheim"_s;
                 TfReportSettings dlg(settings, report().RowCount(), report().ColCount());
                 // The tab control is found by its object name; renaming it in the form means
                 // changing it here too.
                 dlg.findChild<QTabWidget *>(u"pcTabs"_s)->setCurrentIndex(i);
                 return shoot(&dlg);
             }});
    entries.push_back({u"settings_sperren_geschuetzt"_s, [] {
                           // Read anew from the report, so the load password set for the tab
                           // pictures above does not show up here.
                           TReportSettings settings = ReadReportSettings(report());
                           settings.Lock_ReadOnly = true;
                           settings.Lock_LockLocked = true;
                           settings.Lock_PasswordLock = u"Sperre"_s;
                           TfReportSettings dlg(settings, report().RowCount(), report().ColCount());
                           dlg.SetLocksOnly();
                           return shoot(&dlg);
                       }});
    // the host's menus on a read-only report: the editing commands greyed
    for (auto [name, menuName] :
         {std::pair{u"menu_bearbeiten_schreibgeschuetzt"_s, u"mBearbeiten"_s},
          std::pair{u"menu_bericht_schreibgeschuetzt"_s, u"mBericht"_s}})
        entries.push_back({name, [menuName = menuName] {
                               RegisterBalancePanelClasses();
                               InitBalancePanel();
                               TRecordingResponder responder;
                               // Dialogs go to the responder while the refused command runs, so
                               // that no message box is left waiting for an answer.
                               SetDialogResponder(&responder);
                               TfMainSarvelo w;
                               // The lock must be in place before Undo is called, as the refusal
                               // depends on it. It is set on this window's own grid, not on
                               // report().
                               w.Grid().ChangeSettings(
                                   [&](TBalanceReportSettings &s) { s.Lock_ReadOnly = true; });
                               w.Undo(); // refused, which greys the editing commands
                               // The responder is a local object, so it is taken out again before
                               // it goes out of scope; otherwise the dialogs would be left with a
                               // dangling pointer.
                               SetDialogResponder(nullptr);
                               auto *menu = w.findChild<QMenu *>(menuName);
                               // popup() returns at once, where exec() would block until the menu
                               // is closed. The window itself is not shown; the menu is grabbed
                               // alone.
                               menu->popup(QPoint(0, 0));
                               QApplication::processEvents();
                               QImage picture = menu->grab().toImage();
                               menu->close();
                               return picture;
                           }});
    entries.push_back({u"print_options"_s, [] {
                           // Single account printing is on just while the dialog is created and is
                           // then switched off, whatever it was before. The second argument hands
                           // the current zero setting back unchanged.
                           report().SetSingleAccountPrint(true, report().PrintNoZero());
                           // Unlike the single account switch, this print level stays set on the
                           // shared report.
                           report().ChangeSettings(
                               [](TBalanceReportSettings &s) { s.PrintLevel = 2; });
                           TfBalancePrintOptions dlg(report());
                           report().SetSingleAccountPrint(false, report().PrintNoZero());
                           return shoot(&dlg);
                       }});
    entries.push_back({u"expand_options"_s, [] {
                           report().ChangeSettings([](TBalanceReportSettings &s) {
                               s.SingleLineFilter = slfGreaterThan;
                               s.SingleLineFValue = 1000;
                           });
                           // Neither this nor the filter above is undone. The entry after this one
                           // that still uses report() reads just the row count and the captions.
                           report().SetSingleLineDown(true);
                           TfExpandOptions dlg(report());
                           return shoot(&dlg);
                       }});
    // The object name of the menu also gives the picture name: "mDatei" loses its first letter and
    // is put in lower case, which makes "menu_datei".
    for (const QString &menu : {u"mDatei"_s, u"mBericht"_s, u"mEinzelkonten"_s})
        entries.push_back({u"menu_"_s + menu.mid(1).toLower(), [menu] {
                               RegisterBalancePanelClasses();
                               TfMainSarvelo window;
                               window.show();
                               auto *m = window.findChild<QMenu *>(menu);
                               m->popup(QPoint(0, 0));
                               QApplication::processEvents();
                               const QImage image = m->grab().toImage();
                               m->hide();
                               return image;
                           }});
    // the cell formats: the host's "Format" tool bar and menu, and their dialogs
    entries.push_back({u"format_toolbar"_s, [] {
                           TfMainSarvelo w;
                           // The bar gets its width from the window's layout, so the window is
                           // sized and shown first; in one too narrow, buttons would move into the
                           // bar's overflow.
                           w.resize(900, 300);
                           w.show();
                           QApplication::processEvents();
                           auto *bar = w.findChild<QToolBar *>(u"tbFormat"_s);
                           return bar->grab().toImage();
                       }});
    for (auto [name, sub] :
         {std::pair{u"format_menu"_s, QString()}, std::pair{u"format_menu_rahmen"_s, u"mRahmen"_s},
          std::pair{u"format_menu_zahlenformat"_s, u"mZahlenformat"_s}})
        entries.push_back({name, [sub = sub] {
                               TfMainSarvelo w;
                               w.show();
                               // An empty sub name stands for the whole "Format" menu; otherwise
                               // the submenu is opened on its own.
                               QMenu *menu =
                                   w.findChild<QMenu *>(sub.isEmpty() ? u"mFormat"_s : sub);
                               // Lets the connected slots bring the menu up to date before it
                               // opens. popup() sends the signal as well, so these slots run twice
                               // and must bear that.
                               Q_EMIT menu->aboutToShow();
                               menu->popup(QPoint(20, 20));
                               QApplication::processEvents();
                               QImage image = menu->grab().toImage();
                               menu->close();
                               return image;
                           }});
    // the window on a sample sheet: a block of computed values framed, formatted and
    // coloured through the commands; selected (its frame buttons checked) and not
    for (auto [name, selected] :
         {std::pair{u"format_fenster"_s, true}, std::pair{u"format_fenster_formatiert"_s, false}})
        entries.push_back({name, [selected = selected] {
                               TfMainSarvelo w;
                               w.resize(1000, 520);
                               TBalanceSampleShape shape;
                               shape.Rows = 14;
                               shape.Cols = 5;
                               shape.FontFamily = u"DejaVu Sans"_s;
                               BuildBalanceSampleSheet(w.Grid(), shape);
                               w.show();
                               TBalanceGrid &grid = w.Grid();
                               // Turns the shown texts of the block, columns 2 to 3 and rows 3 to
                               // 6, into cell values; a text that is no number becomes 0. The
                               // selection below covers the same eight cells.
                               for (int r = 3; r <= 6; ++r)
                                   for (int c = 2; c <= 3; ++c)
                                       grid.SetCellValue(c, r, StrToFloatDef(grid.Cells(c, r), 0));
                               // The current cell is placed in the corner of the block first and
                               // the selection is set last, so that moving the cell cannot disturb
                               // it.
                               grid.SetCol(2);
                               grid.SetRow(3);
                               grid.SetSelection(TGridRect{2, 3, 3, 6});
                               // The actions work on the current selection, so they come after
                               // SetSelection. trigger() does nothing on a disabled action; the
                               // picture would then lack that format.
                               for (const QString &action :
                                    {u"acFrameOutline"_s, u"acFrameInner"_s, u"acNumberFormat3"_s})
                                   w.findChild<QAction *>(action)->trigger();
                               w.findChild<TBalanceFormatCommands *>()->SetBackColor(0xCCFFFF);
                               // The formats are already applied here. Moving the current cell to
                               // column 1, row 10, outside the block, shows them without the
                               // highlight.
                               if (!selected) {
                                   grid.SetCol(1);
                                   grid.SetRow(10);
                               }
                               // The selection was changed on the grid and not through the view,
                               // so the signal is sent by hand for the listeners, such as the
                               // frame buttons, to follow.
                               Q_EMIT w.View()->SelectionChanged();
                               w.View()->Refresh();
                               QApplication::processEvents();
                               return withFrame(&w, w.grab().toImage());
                           }});
    entries.push_back({u"format_notiz"_s, [] {
                           TfCellNote dlg(
                               u"Notiz zur Zelle in Zeile „Erlöse 19 %“, Spalte „Ist 2025“:"_s,
                               u"Vorjahreswert korrigiert,\nsiehe Beleg 4711"_s);
                           return shoot(&dlg);
                       }});
    entries.push_back({u"format_ampelschwellen"_s, [] {
                           // a cell shown in thousands
                           TBalanceGrid grid;
                           // A small grid of its own, so the number format does not touch
                           // report(). Two columns and two rows are the least that contain cell 1,
                           // 1.
                           grid.EndLoading();
                           grid.SetColCount(2);
                           grid.SetRowCount(2);
                           // Must come before the dialog is made, because the unit text passed to
                           // it is derived from this cell of the grid.
                           grid.SetNumberFormat(1, 1, 11);
                           TfCellThresholds dlg(
                               1000, 2500.5, TBalanceFormatCommands::ThresholdUnitText(grid, 1, 1));
                           return shoot(&dlg);
                       }});
    entries.push_back({u"format_bezugszeile"_s, [] {
                           QList<std::pair<int, QString>> rows;
                           // Starts at 1 because report() puts no row object into row 0. Each pair
                           // keeps the grid's row number beside the caption.
                           for (int r = 1; r < report().RowCount(); ++r)
                               rows.append({r, report().GetRowObject(r)->Caption()});
                           TfReferenceRow dlg(rows, 5);
                           return shoot(&dlg);
                       }});
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is constructed, which picks the platform plugin. A value
    // already set is respected, so the gallery can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Sarvelo"_s);
    GalleryArgs gallery;
    // Needs the application object, since the arguments are read from it. A returned code ends the
    // program: 2 without arguments, 1 when the folder cannot be made.
    if (const std::optional<int> code = ReadGalleryArgs("balance_dialogs_gallery", gallery))
        return *code;
    return WriteGalleryEntries(gallery, galleryEntries());
}
