// Renders the column editor dialogs of the personnel-cost report offscreen into PNG files,
// so their look can be checked without a display:
//   halvoni_coleditors_gallery <folder> [name ...]
//
// Each dialog is filled from a column of a small report (a company group, an employee
// group, actual and plan costs, a difference, a share, a formula, an information column);
// the range dialog shows its value filters, the group dialog its sub-groups.
#include "GalleryRun.h"
#include "foundation/uSQL.h"
#include "personnelcost/forms/uHalvoniColumnEditors.h"
#include "personnelcost/forms/ufEditPersGridCell.h"
#include "personnelcost/forms/ufLookupListSimple.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "screenshots/GalleryFrame.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the report on the first call and hands out the same grid from then on. All column dialogs
// therefore work on shared column objects, and a change made through one of them would show in the
// pictures that follow.
THalvoniGrid &report()
{
    static THalvoniGrid *grid = [] {
        auto *g = new THalvoniGrid;
        g->DeleteAll(THalvoniGridChange(*g, u"Bericht leeren").Write());
        g->SetReportPeriod(THalvoniGridChange(*g, u"Eigenschaften").Write(), 202405);
        // Widens the grid by one column and then puts an object of the wanted kind at the new last
        // index. The size has to grow first, since the index c lies outside the grid until then.
        // The result has the base type, so callers cast it to reach the setters of its kind.
        const auto add = [g](const QString &kind) {
            const int c = g->ColCount();
            g->SetColCount(THalvoniGridChange(*g, u"Rastergröße").Write(), c + 1);
            g->SetColObject(THalvoniGridChange(*g, u"Spaltenobjekt").Write(), c,
                            FindPersColObjectClass(kind)(g, c));
            return g->GetColObject(c);
        };
        // This column is not added here: the emptied grid is expected to have a range column
        // already, and the last one is taken.
        auto *range = qobject_cast<TPersColObjRange *>(
            g->GetColObject(g->LastColumnOfClass(u"TPersColObjRange"_s)));
        range->SetCaption(u"Ist {VonMonat}-{BisMonat}/{BisJahr}"_s);
        range->SetColumnName(u"Ist"_s);
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202404);
        // Three filters to fill the dialog's filter page: one with both bounds, 1000 to 1999, and
        // two with only a lower value. Each item is moved into the list, so the pointer must not
        // be used after AddSorted.
        for (const auto &[field, op, from, to] :
             {std::tuple{u"LOHNARTENNUMMER"_s, 0, u"1000"_s, u"1999"_s},
              std::tuple{u"LOHNARTENNUMMER"_s, 1, u"2100"_s, u""_s},
              std::tuple{u"KOSTENSTELLE"_s, 2, u"400"_s, u""_s}}) {
            auto item = std::make_unique<TFilterDefListItem>();
            item->DataField = field;
            item->Operation = qint8(op);
            item->FromValue = from;
            item->ToValue = to;
            range->ValueFilters().AddSorted(std::move(item));
        }
        auto *plan = qobject_cast<TPersColObjPlan *>(add(u"TPersColObjPlan"_s));
        plan->SetCaption(u"Plan {BisJahr}"_s);
        plan->SetColumnName(u"Plan"_s);
        plan->SetPeriodToDynamic(true);
        plan->SetPeriodToMonthOffset(-1);
        auto *calc = qobject_cast<TPersColObjCalc *>(add(u"TPersColObjCalc"_s));
        calc->SetCaption(u"Abweichung"_s);
        calc->SetColumnName(u"Abweichung"_s);
        // The operands are given by column name, not by caption. They have to match the names set
        // above, "Ist" and "Plan"; the captions contain placeholders and differ from them.
        calc->SetColumn1(u"Ist"_s);
        calc->SetColumn2(u"Plan"_s);
        auto *percent = qobject_cast<TPersColObjPercent *>(add(u"TPersColObjPercent"_s));
        percent->SetCaption(u"Anteil"_s);
        percent->SetColumn(u"Ist"_s);
        percent->SetShowBar(true);
        auto *formula = qobject_cast<TPersColObjFormula *>(add(u"TPersColObjFormula"_s));
        formula->SetCaption(u"Ist je Stelle"_s);
        formula->SetColumnName(u"JeStelle"_s);
        // The braces take the same column names. The condition keeps a plan of 0 from being
        // divided by: 500 over 250 gives 2, while 500 over 0 gives 0.
        formula->SetExpression(u"IF({Plan} <> 0, {Ist} / {Plan}, 0)"_s);
        auto *persons = qobject_cast<TPersColObjGroup *>(add(u"TPersColObjGroup"_s));
        persons->SetDataFieldName(u"PERSONALNUMMER"_s);
        persons->SetCaption(u"Personalnummer"_s);
        persons->SetColumnName(u"PERSONALNUMMER"_s);
        auto *info = qobject_cast<TPersColObjPersonInfo *>(add(u"TPersColObjPersonInfo"_s));
        info->SetCaption(u"Name"_s);
        info->SetColumn(u"Personalnummer"_s);
        info->SetFieldText(u"{FAMILIENNAME}, {VORNAME}"_s);
        add(u"TPersColObjHeadline"_s)->SetCaption(u"Bezeichnung"_s);
        // The group column the grid already has at index 1 is turned into a cost centre column. It
        // is a different one from the employee group added above, which comes later in the grid.
        auto *company = qobject_cast<TPersColObjGroup *>(g->GetColObject(1));
        company->SetCaption(u"Kostenstelle"_s);
        company->SetDataFieldName(u"KOSTENSTELLE"_s);
        // Sub-groups use the same item type as the value filters, but here DataField carries the
        // sub-group's name instead of a database field. The bounds are text, such as "100" to
        // "199" for Verwaltung.
        for (const auto &[name, from, to] : {std::tuple{u"Verwaltung"_s, u"100"_s, u"199"_s},
                                             std::tuple{u"Fertigung"_s, u"400"_s, u"499"_s}}) {
            auto item = std::make_unique<TFilterDefListItem>();
            item->DataField = name;
            item->Operation = 0;
            item->FromValue = from;
            item->ToValue = to;
            company->SubGroups().Add(std::move(item));
        }
        return g;
    }();
    return *grid;
}

// Opens the editor for the last column of the given class, switches to the wanted page and returns
// the framed picture. The dialog is shown without a modal loop, so nothing has to close it; it is
// destroyed on return, while the image is returned by value.
QImage renderColumn(const QString &kind, int tab = 0)
{
    THalvoniGrid &grid = report();
    TPersColObject *column = grid.GetColObject(grid.LastColumnOfClass(kind));
    // The last group column would be the employee group, which has no sub-groups here. Column 1
    // has them, so the group pictures are taken from it.
    if (kind == u"TPersColObjGroup"_s)
        column = grid.GetColObject(1);
    std::unique_ptr<TfEditPersColObjBase> dlg = CreateColumnEditor(*column, nullptr);
    // Both directions are set for every column, whatever its place in the report.
    dlg->SetNavigation(nsPrevious | nsNext);
    // A dialog without a page control named "Tabs" simply ignores the page number. The page is
    // chosen before adjustSize, so the size is worked out with that page in front.
    if (auto *tabs = dlg->findChild<QTabWidget *>(u"Tabs"_s))
        tabs->setCurrentIndex(tab);
    dlg->adjustSize();
    dlg->show();
    QApplication::processEvents();
    return withFrame(dlg.get(), dlg->grab().toImage());
}

// Pairs each picture name with a function that renders it. Building the list opens no dialog and
// does not create the report; that happens when an entry's function is called. The number passed
// to renderColumn is the page counted from 0, so "group_subgroups" shows the third page.
std::vector<GalleryEntry> galleryEntries()
{
    return {
        {u"range"_s, [] { return renderColumn(u"TPersColObjRange"_s); }},
        {u"range_filter"_s, [] { return renderColumn(u"TPersColObjRange"_s, 1); }},
        {u"plan"_s, [] { return renderColumn(u"TPersColObjPlan"_s); }},
        {u"group"_s, [] { return renderColumn(u"TPersColObjGroup"_s); }},
        {u"group_format"_s, [] { return renderColumn(u"TPersColObjGroup"_s, 1); }},
        {u"group_subgroups"_s, [] { return renderColumn(u"TPersColObjGroup"_s, 2); }},
        {u"personinfo"_s, [] { return renderColumn(u"TPersColObjPersonInfo"_s); }},
        {u"calc"_s, [] { return renderColumn(u"TPersColObjCalc"_s); }},
        {u"percent"_s, [] { return renderColumn(u"TPersColObjPercent"_s); }},
        {u"formula"_s, [] { return renderColumn(u"TPersColObjFormula"_s); }},
        {u"headline"_s, [] { return renderColumn(u"TPersColObjHeadline"_s); }},
        {u"cell_editor"_s,
         [] {
             // This editor belongs to no column, so it is filled by hand and given its place and
             // width of 160 before it is shown.
             TfEditPersGridCell cell(nullptr);
             cell.Memo()->setText(u"1.234,50"_s);
             cell.PlaceAt(QPoint(0, 0), 160);
             cell.show();
             QApplication::processEvents();
             return withFrame(&cell, cell.grab().toImage());
         }},
        {u"reason_picker"_s,
         [] {
             // Filled with three fixed rows, so the picture needs no database. It is shown rather
             // than executed, as a modal loop would wait for a choice nobody makes.
             TfLookupListSimple picker(u"WVL-Titel"_s,
                                       {{u"1"_s, u"10"_s, u"Ende der Probezeit"_s},
                                        {u"1"_s, u"20"_s, u"Befristung läuft aus"_s},
                                        {u"1"_s, u"30"_s, u"Jubiläum"_s}},
                                       nullptr);
             picker.show();
             QApplication::processEvents();
             return withFrame(&picker, picker.grab().toImage());
         }},
    };
}

} // namespace

int main(int argc, char **argv)
{
    // The plugin is chosen when QApplication is constructed, so the default has to be in the
    // environment before that; a value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Halvoni"_s);
    GalleryArgs gallery;
    // A returned code means the run ends here with that code; without one, gallery holds the
    // arguments for the call at the end.
    if (const std::optional<int> code = ReadGalleryArgs("halvoni_coleditors_gallery", gallery))
        return *code;
    // Set before the entries run, because the report and the dialogs are only created while they
    // are being written.
    SetCurrentDatasourceType(dtMySQL); // every kind of information offered

    return WriteGalleryEntries(gallery, galleryEntries());
}
