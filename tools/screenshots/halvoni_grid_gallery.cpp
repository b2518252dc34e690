// Renders the personnel-cost worksheet view over a computed sample report offscreen:
// unfolded with a selected block of columns, folded by group and by level, and as a table
// without the outline. Writes one PNG per state into the given folder.
//
//   halvoni_grid_gallery <folder>
#include "GalleryRun.h"
#include "personnelcost/forms/HalvoniSampleGrid.h"
#include "personnelcost/forms/uHalvoniGridView.h"

#include "platform/FormatSettings.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

bool save(THalvoniGridView &view, const QString &folder, const QString &name)
{
    const QString file = QDir(folder).filePath(name + u".png"_s);
    // the scroll bars are shown or hidden through queued events
    QApplication::processEvents();
    return SavePicture(view.grab().toImage(), file);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    if (argc < 2) {
        std::fprintf(stderr, "usage: halvoni_grid_gallery <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    THalvoniGrid grid;
    THalvoniSampleSource source;
    BuildHalvoniSampleGrid(grid, source, {3, 3, 4, 6});
    THalvoniGridView view(&grid);
    view.resize(980, 620);
    view.show();

    bool ok = true;
    // two whole columns selected, the current cell on a value line
    grid.SetCol(6);
    grid.SetRow(4);
    ok &= save(view, folder, u"halvoni_grid_unfolded"_s);
    // the corner, the column symbols and the outline marks three times as large
    {
        const QImage page = view.grab().toImage();
        const QImage corner = page.copy(0, 0, 330, 200).scaled(990, 600);
        const QString file = QDir(folder).filePath(u"halvoni_grid_detail.png"_s);
        ok &= corner.save(file);
        std::printf("%s\n", qPrintable(file));
    }
    grid.ExtendSelection(6, 0, false, 0, 7);
    grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 0);
    ok &= save(view, folder, u"halvoni_grid_columns_selected"_s);

    // the second company folded, then every cost centre
    int second = -1;
    for (int r = 3; r < grid.RowCount() && second < 0; ++r)
        if (grid.GetRowObject(r)->PanelType() == HalvoniPanelDefs::ptSum &&
            grid.GetRowObject(r)->PanelLevel() == 0)
            second = r;
    view.CollapseGroup(second);
    ok &= save(view, folder, u"halvoni_grid_group_folded"_s);
    view.ExpandGroup(second);
    view.CollapseLevel(2);
    ok &= save(view, folder, u"halvoni_grid_level_folded"_s);
    view.ExpandLevel(2);

    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), false);
    ok &= save(view, folder, u"halvoni_grid_table"_s);

    // frozen panes over the group columns, scrolled to the bottom
    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), true);
    grid.SetFixedCols(4);
    view.ScrollToCell(grid.ColCount() - 1, grid.RowCount() - 1);
    ok &= save(view, folder, u"halvoni_grid_frozen_bottom"_s);
    return ok ? 0 : 1;
}
