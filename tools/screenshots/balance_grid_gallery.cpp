// Renders the balance worksheet view over a computed sample sheet offscreen: the top of the
// sheet with its headings, bars, traffic lights, note and error marks and a value too wide
// for its column, a magnified corner, whole columns selected with a drop bar, outdated values
// on the selection, a folded sum,
// the sheet zoomed by Ctrl+plus twice, and the sheet in the print preview. Writes one PNG per
// state into the given folder.
//
//   balance_grid_gallery <folder>
#include "GalleryRun.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "fixtures/BalanceSampleSheet.h"

#include "platform/FormatSettings.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

bool save(TBalanceGridView &view, const QString &folder, const QString &name)
{
    const QString file = QDir(folder).filePath(name + u".png"_s);
    QApplication::processEvents();
    return SavePicture(view.grab().toImage(), file);
}

void mouse(TBalanceGridView &view, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(view.viewport()->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
    QApplication::sendEvent(view.viewport(), &event);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    if (argc < 2) {
        std::fprintf(stderr, "usage: balance_grid_gallery <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    InitBalancePanel();
    TBalanceGrid grid;
    TBalanceSampleShape shape;
    shape.Rows = 26;
    shape.Cols = 7;
    shape.FontFamily = u"DejaVu Sans"_s;
    BuildBalanceSampleSheet(grid, shape);
    grid.ChangeSettings([](TBalanceReportSettings &s) { s.LeftMarginLines = 1; });
    TBalanceGridView view(&grid);
    view.resize(1100, 640);
    view.show();
    view.setFocus();

    bool ok = save(view, folder, u"balance_grid_top"_s);
    {
        const QImage page = view.grab().toImage();
        const QString file = QDir(folder).filePath(u"balance_grid_detail.png"_s);
        ok &= page.copy(0, 0, 420, 200).scaled(1260, 600).save(file);
        std::printf("%s\n", qPrintable(file));
    }
    // columns 3 and 4 selected, dragged by their heading towards column 6
    const QRect h3 = view.CellRect(3, 0);
    const QRect h4 = view.CellRect(4, 0);
    mouse(view, QEvent::MouseButtonPress, h3.center(), Qt::LeftButton);
    mouse(view, QEvent::MouseMove, h4.center(), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, h4.center(), Qt::NoButton);
    const QPoint edge(h3.center().x(), h3.top() + h3.height() - 2);
    mouse(view, QEvent::MouseButtonPress, edge, Qt::LeftButton);
    const QRect h6 = view.CellRect(6, 0);
    mouse(view, QEvent::MouseMove, QPoint(h6.left() + 4, edge.y()), Qt::LeftButton);
    ok &= save(view, folder, u"balance_grid_drag_columns"_s);
    mouse(view, QEvent::MouseButtonRelease, edge, Qt::NoButton);

    // the "Ist" column not computed anew, a block over it and the next column selected: the
    // outdated values stay readable on the highlight beside the current ones
    {
        // the gallery marks it by hand, as a change would
        const TBalanceChangeScope change(grid, u"Galerie");
        grid.GetColObject(2)->SetExecuted(change.Change(), false);
    }
    grid.SetCol(3);
    grid.SetRow(6);
    grid.SetSelection(TGridRect{2, 3, 3, 7});
    view.Refresh();
    ok &= save(view, folder, u"balance_grid_outdated_selected"_s);
    {
        const TBalanceChangeScope change(grid, u"Galerie");
        grid.GetColObject(2)->SetExecuted(change.Change(), true);
    }

    // the second group folded under its sum (the fold marker turns into a plus)
    grid.GetRowObject(17)->SetFolded(true);
    for (int r = 11; r <= 16; ++r)
        grid.GetRowObject(r)->SetFoldedUp(17);
    view.Refresh();
    grid.SetCol(2);
    grid.SetRow(4);
    ok &= save(view, folder, u"balance_grid_folded"_s);

    for (int i = 0; i < 2; ++i) {
        QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier);
        QApplication::sendEvent(&view, &plus);
    }
    ok &= save(view, folder, u"balance_grid_zoomed"_s);

    // the print preview of the sheet, grabbed once it is open
    bool shown = false;
    QTimer::singleShot(300, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        modal->resize(1100, 760);
        QApplication::processEvents();
        const QString file = QDir(folder).filePath(u"balance_print_preview.png"_s);
        shown = SavePicture(modal->grab().toImage(), file);
        modal->close();
    });
    ShowBalancePrintPreview(grid, &view);
    if (!shown)
        std::fprintf(stderr, "no print preview\n");
    ok &= shown;
    return ok ? 0 : 1;
}
