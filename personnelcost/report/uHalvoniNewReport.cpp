#include "personnelcost/report/uHalvoniNewReport.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterEdit.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "platform/SysUtils.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace HalvoniNewReportUnit {

// Binds column ACol to Field, taking the field away from another column first.
void bindColumn(const TFilterGridWrite &Write, int ACol, const QString &Field)
{
    TFilterGrid &Filter = Write.Grid();
    const int other = int(Filter.FieldNames().indexOf(Field)) + 1;
    if (other > 0 && other != ACol)
        Filter.SetColumnField(Write, other, QString());
    Filter.SetColumnField(Write, ACol, Field);
}

void setCondition(const TFilterGridWrite &Write, int ACol, const QString &Field, int Operation,
                  const QString &From, const QString &To)
{
    bindColumn(Write, ACol, Field);
    Write.Grid().SetCondition(Write, ACol, 1, Operation, From, To);
}

// The widest word of Text: a caption wraps between words only.
int widestWord(const QFontMetrics &Metrics, const QString &Text)
{
    int widest = 0;
    for (const QString &word : Text.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, Metrics.horizontalAdvance(word));
    return widest;
}

// Widths in which the new report's texts show whole, in the font of its lines (bold, which
// sums may be): every caption word between the header's indents; in a group column a number
// of seven digits and a name of eighteen letters, as the column prints them; in the range
// column a sum up to -99.999.999,99 (a narrower column shows "#####").
void proposeWidths(const THalvoniGridWrite &Write, const QFont &LineFont)
{
    QFont bold = LineFont;
    bold.setBold(true);
    THalvoniGrid &Grid = Write.Grid();
    const QFontMetrics metrics(bold);
    constexpr int captionIndents = 7 + 7 + 2;
    constexpr int valueIndent = 10 + 2;
    const int name = metrics.horizontalAdvance(u"  9999999  "_s + QString(18, u'x')) + valueIndent;
    const int sum = metrics.horizontalAdvance(u"-99.999.999,99 "_s) + valueIndent;
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const TPersColObject *column = Grid.GetColObject(c);
        if (!column)
            continue;
        const int caption = widestWord(metrics, column->GetCaptionText()) + captionIndents;
        const int content = qobject_cast<const TPersColObjGroup *>(column) ? name : sum;
        Grid.SetColWidths(Write, c, std::max(caption, content));
    }
}

} // namespace HalvoniNewReportUnit

namespace hnr = HalvoniNewReportUnit;

QStringList NewReportCompanyEntries()
{
    QStringList entries;
    const auto &list = MorvekPersonalstamm32TypeDef::MasterDataLists().FirmenList;
    if (!list)
        return entries;
    for (int i = 0; i < list->Count(); ++i) {
        const auto *item = (*list)[i];
        if (item->FIRMENSTRUKTURART != 0)
            continue;
        entries << Format(u"%3.3d"_s, {item->FIRMENNUMMER}) + u' ' + item->Bezeichnung;
    }
    return entries;
}

QStringList NewReportDefaultGroups()
{
    return {u"FIRMENNUMMER"_s, u"LOHNARTENNUMMER"_s, u"PERSONALNUMMER"_s};
}

void SetNewReportDefaultFilter(TFilterGrid &Filter, const QString &CompanyEntry)
{
    const TFilterGridChange change(Filter, u"Neu");
    if (!change)
        return;
    if (const std::optional<QString> company = PlainWholeNumber(CompanyEntry.left(3)))
        hnr::setCondition(change.Write(), 1, u"FIRMENNUMMER"_s, 1, *company, QString());
    hnr::setCondition(change.Write(), 2, u"LOHNARTENNUMMER"_s, 0, u"1033"_s, u"1033"_s);
    hnr::setCondition(change.Write(), 3, u"PERSONALNUMMER"_s, 0, u"1"_s, u"9999999"_s);
    Filter.Rebuild(change.Write());
}

void ApplyNewReport(THalvoniGrid &Grid, const QString &Title, const TFilterDefList &Filter,
                    const QStringList &Groups, TFilterGrid *MainFilter)
{
    const THalvoniGridChange change(Grid, u"Neu");
    if (!change)
        return;
    Grid.SetReportTitle(change.Write(), Title);
    if (MainFilter)
        MainFilter->Assign(TFilterGridChange(*MainFilter, u"Neu").Write(), Filter);
    else if (Grid.FilterDefinition)
        Grid.FilterDefinition->Assign(&Filter);

    Grid.DeleteAllColumns(change.Write(), false); // leaves one empty column
    QFont lineFont; // the groups' line font, which the report's lines take
    for (const QString &field : Groups) {
        Grid.SetCol(Grid.ColCount() - 1);
        const int col = Grid.InsertColumn(change.Write(), u"TPersColObjGroup"_s);
        auto *group = qobject_cast<TPersColObjGroup *>(Grid.GetColObject(col));
        if (!group)
            continue;
        lineFont = group->RowFont();
        group->SetDataFieldName(field);
        group->SetCaption(field);
        group->TakeColumnName(field);
        Grid.SetDistinctColumnName(change.Write(), col);
        Grid.RefreshColumnHeader(change.Write(), col);
    }
    Grid.SetCol(Grid.ColCount() - 1);
    const int range = Grid.InsertColumn(change.Write(), u"TPersColObjRange"_s);
    if (TPersColObject *column = Grid.GetColObject(range)) {
        column->SetCaption(u"{BisMonat}.{BisJahr}"_s);
        Grid.RefreshColumnHeader(change.Write(), range);
    }

    // The empty column is the last one; it goes with a selection over all its rows.
    const int last = Grid.ColCount() - 1;
    if (last >= 1 && !Grid.GetColObject(last)) {
        Grid.SetCol(last);
        Grid.SetSelection(TGridRect{last, 1, last, Grid.RowCount() - 1});
        Grid.DeleteSelectedColumns(change.Write());
    }
    if (Grid.RowCount() > 1)
        Grid.SetRowHeights(change.Write(), 1, 2 * Grid.RowHeights(1));
    hnr::proposeWidths(change.Write(), lineFont);
}
