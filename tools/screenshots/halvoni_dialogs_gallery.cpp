// Renders the personnel-cost program's filter windows, the new-report wizard's pages, the
// report properties and the about box offscreen into PNG files:
//   halvoni_dialogs_gallery <folder> [name ...]
//
// The companies and the picker's values are made up here; nothing reads a database.
#include "GalleryRun.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/forms/uHalvoniFilterGridView.h"
#include "personnelcost/forms/ufAboutHalvoni.h"
#include "personnelcost/forms/ufEditHalvoniFilter.h"
#include "personnelcost/forms/ufEditHalvoniFilterFields.h"
#include "personnelcost/forms/ufHalvoniFilterInfo.h"
#include "personnelcost/forms/ufHalvoniReportSettings.h"
#include "personnelcost/forms/ufLookupList.h"
#include "personnelcost/forms/ufNewHalvoniReport.h"
#include "personnelcost/forms/uframeHalvoniFilter.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "screenshots/GalleryFrame.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// Pairs picture names with functions that each build one window, put demo values into it and
// return its image. main fills the shared company list first, then hands the table from
// galleryEntries to WriteGalleryEntries and returns that call's result as the exit code. Every
// window reaches its picture through grabShown, which shows it without a modal loop, so nothing
// has to close it. The windows and their grids are locals of these functions and are gone once the
// image is returned.
QImage grabShown(QWidget *window)
{
    window->show();
    // Layout and paint events may still wait in the queue after show(); they are handled here so
    // that the grab sees the settled window.
    QApplication::processEvents();
    // grab() paints the widget's own area without a title bar, so withFrame gets the window along
    // with its picture.
    return withFrame(window, window->grab().toImage());
}

// Puts the companies into the shared master data, since no window here is passed a company list.
// Numbers 1 and 2 are the ones fillFilter asks for in its first column; 15 appears in no
// condition.
void fillCompanies()
{
    auto list = std::make_unique<TFirmenList>();
    const std::pair<int, QString> companies[] = {{1, u"Muster Maschinenbau GmbH"_s},
                                                 {2, u"Muster Service GmbH"_s},
                                                 {15, u"Beispiel Handel KG"_s}};
    for (const auto &[number, name] : companies) {
        auto item = std::make_unique<TFirmenListItem>();
        item->FIRMENNUMMER = number;
        item->Bezeichnung = name;
        list->Add(std::move(item));
    }
    // Replaces whatever list was set before; the local pointer is empty afterwards.
    MasterDataLists().FirmenList = std::move(list);
}

// A filter as a user builds it: three fields, three alternatives.
void fillFilter(TFilterGrid &grid)
{
    // Each call makes its own TFilterGridChange, a temporary that ends with the statement, so no
    // two changes are open at once.
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"FIRMENNUMMER"_s);
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 2, u"KOSTENSTELLE"_s);
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 3, u"LOHNARTENNUMMER"_s);
    // Two added rows make three alternatives, because the grid already starts with one. They must
    // exist before the conditions for rows 2 and 3 are set.
    grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
    grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
    // The numbers are column, row and kind of condition, then two values. Column 2, row 1 with
    // kind 0 holds the range 1000 to 1999; kind 1 needs one value, and kinds 6 and 7 get a
    // comma-separated list in the first. Cells not named here, such as column 2 in row 2, stay
    // without a condition.
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 1, 1, 1, u"1"_s, QString());
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 2, 1, 0, u"1000"_s, u"1999"_s);
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 3, 1, 6, u"1033, 1040, 2000"_s,
                      QString());
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 1, 2, 1, u"2"_s, QString());
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 3, 2, 7, u"9000, 9001"_s,
                      QString());
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 2, 3, 3, u"5000"_s, QString());
}

// Builds the table only; a window comes into being when its entry's function is called, so
// QApplication and the company list must be ready by then.
std::vector<GalleryEntry> galleryEntries()
{
    std::vector<GalleryEntry> entries;
    entries.push_back({u"filter_frame"_s, [] {
                           QWidget window;
                           window.setWindowTitle(u"Halvonistat"_s);
                           // The window owns the frame as its child and deletes it when it goes
                           // out of scope.
                           auto *frame = new TframeHalvoniFilter(&window);
                           fillFilter(*frame->Grid());
                           // Only the name is set; no file is read here.
                           frame->Grid()->FileName = u"/home/demo/Filter/Lohnarten.HVF"_s;
                           auto *layout = new QVBoxLayout(&window);
                           layout->addWidget(frame);
                           window.resize(960, 240);
                           return grabShown(&window);
                       }});
    entries.push_back({u"condition_editor"_s, [] {
                           TfEditHalvoniFilter dlg;
                           dlg.FieldName = u"KOSTENSTELLE"_s;
                           dlg.setWindowTitle(u"1. Bedingung: KOSTENSTELLE"_s);
                           dlg.SetCondition(0, u"1000"_s, u"1999"_s);
                           // Sized after the condition is in, so that the size fits the fields as
                           // they are then filled.
                           dlg.adjustSize();
                           return grabShown(&dlg);
                       }});
    entries.push_back({u"condition_editor_equal"_s, [] {
                           TfEditHalvoniFilter dlg;
                           dlg.FieldName = u"AUFTRAGSNUMMER"_s;
                           dlg.setWindowTitle(u"2. Bedingung: AUFTRAGSNUMMER"_s);
                           dlg.SetCondition(1, u"4711"_s, QString());
                           dlg.adjustSize();
                           return grabShown(&dlg);
                       }});
    entries.push_back({u"field_picker"_s, [] {
                           // Declared before the dialog and therefore destroyed after it, so the
                           // grid outlives the dialog that was given it.
                           TFilterGrid grid;
                           TfEditHalvoniFilterFields dlg(1, grid);
                           dlg.SetField(u"KOSTENSTELLE"_s);
                           dlg.adjustSize();
                           return grabShown(&dlg);
                       }});
    entries.push_back({u"value_picker"_s, [] {
                           TfLookupList dlg(DataFieldIndexOf(u"KOSTENSTELLE"_s), TLookupSettings{});
                           // Supplies the rows in place of a database and ignores the second
                           // argument. It has to be set before the dialog is shown.
                           dlg.Builder = [](TLookupList &list, int) {
                               const std::pair<int, QString> rows[] = {
                                   {1000, u"Verwaltung"_s}, {1100, u"Personalabteilung"_s},
                                   {2000, u"Fertigung"_s},  {2100, u"Montage"_s},
                                   {3000, u"Vertrieb"_s},   {3100, u"Kundendienst"_s}};
                               for (const auto &[value, text] : rows) {
                                   auto item = std::make_unique<TLookupListItem>();
                                   item->Company = 1;
                                   item->Value = value;
                                   item->Description = text;
                                   list.Add(std::move(item));
                               }
                           };
                           return grabShown(&dlg);
                       }});
    entries.push_back({u"filter_info"_s, [] {
                           TFilterGrid grid;
                           fillFilter(grid);
                           TfHalvoniFilterInfo dlg(grid);
                           return grabShown(&dlg);
                       }});
    for (int page = 0; page < 3; ++page) {
        static const QString names[] = {u"wizard_allgemein"_s, u"wizard_gruppen"_s,
                                        u"wizard_filter"_s};
        // page is captured by value because the loop variable no longer exists when the function
        // runs.
        entries.push_back({names[page], [page] {
                               THalvoniGrid grid;
                               TfNewHalvoniReport wizard(grid, nullptr);
                               // Found by object name, so a renamed tab widget in the wizard must
                               // be renamed here too.
                               auto *pages = wizard.findChild<QTabWidget *>(u"PageControl"_s);
                               // Steps through the pages one by one, so that each change of page
                               // is signalled as when a user goes on: page 2 is reached by way of
                               // 1, and page 0 needs no step.
                               for (int p = 1; p <= page; ++p)
                                   pages->setCurrentIndex(p);
                               if (page == 1) {
                                   auto *src = wizard.findChild<QListWidget *>(u"SrcList"_s);
                                   // Selects the fourth entry, counted from 0, so the list must
                                   // offer at least four.
                                   src->item(3)->setSelected(true);
                               }
                               return grabShown(&wizard);
                           }});
    }
    entries.push_back({u"report_settings"_s, [] {
                           TfHalvoniReportSettings dlg(u"/home/demo/Berichte/Kosten.HVD"_s);
                           THalvoniReportProperties p;
                           p.ReportTitle = u"Personalkosten je Kostenstelle"_s;
                           // Year and month in one number, 2024 * 100 + 3 = 202403; the report
                           // date below is the last day of that month.
                           p.ReportPeriod = 202403;
                           p.ReportDate = FromQDate(QDate(2024, 3, 31));
                           p.DurationBase = 1;
                           p.SuppressNullValues = true;
                           p.FteBase = 2;
                           dlg.SetProperties(p);
                           return grabShown(&dlg);
                       }});
    entries.push_back({u"about"_s, [] {
                           TfAboutHalvoni about;
                           return grabShown(&about);
                       }});
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // set by the caller is kept; an empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Halvonistat"_s);
    GalleryArgs gallery;
    // Any returned code ends the program, even 0, because the test asks whether there is a value
    // and not what it is.
    if (const std::optional<int> code = ReadGalleryArgs("halvoni_dialogs_gallery", gallery))
        return *code;
    fillCompanies();
    return WriteGalleryEntries(gallery, galleryEntries());
}
