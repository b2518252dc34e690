// Renders the personnel-cost program's main window offscreen on a fresh demo client: the
// program starts as from the suite (the demo user handed over), opens each ready demo
// report, evaluates it from the demo's payroll movements and is grabbed; one PNG per report.
// On the first report also the print preview, the chart by groups and the chart by periods
// of a value cell; on the second its first cost centre's foot line, the second page of its
// print preview (the column headings repeated below the header box) and a command refused
// while its evaluation runs (the progress window over the main window, whose status line
// says why), the run's bar while it reads the records and a run cancelled then.
//
//   halvoni_gallery <folder>
//
// The demo client is made in <folder>/demo (replaced when it is there).
#include "GalleryRun.h"
#include "makedemo/DemoClient.h"
#include "makedemo/DemoReports.h"

#include "personnelcost/forms/HalvoniStartup.h"
#include "personnelcost/forms/uHalvoniGridView.h"
#include "personnelcost/forms/uPrintPreview.h"
#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/forms/ufHalvoniShowChart.h"
#include "personnelcost/forms/ufMainHalvoni.h"
#include "personnelcost/report/uHalvoniChart.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/DateTime.h"
#include "platform/ProgressSink.h"
#include "ui/PrintPreview.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

bool saveGalleryPicture(const QString &folder, const QString &name, QWidget *w)
{
    return SavePicture(w ? withFrame(w, w->grab().toImage()) : QImage(),
                       QDir(folder).filePath(name));
}

// Grabs the modal window the next step opens, then closes it.
void grabNextModal(const QString &folder, const QString &name, bool &ok)
{
    QTimer::singleShot(300, [folder, name, &ok] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            std::fprintf(stderr, "no window for %s\n", qPrintable(name));
            ok = false;
            return;
        }
        modal->resize(1100, 760);
        QApplication::processEvents();
        ok = saveGalleryPicture(folder, name, modal) && ok;
        modal->close();
    });
}

// The preview, the chart by groups of the first cell that offers one, and the chart by
// periods of the first line under it with a value.
bool grabReportWindows(const QString &folder, TfMainHalvoni *main)
{
    THalvoniGrid &grid = main->PersGrid();
    bool ok = true;
    grabNextModal(folder, u"halvoni_preview.png"_s, ok);
    ShowHalvoniPrintPreview(main, grid);
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
        for (int c = grid.FixedCols(); c < grid.ColCount(); ++c) {
            if (!HalvoniCanChartGroups(grid, c, r))
                continue;
            grid.SetCol(c);
            grid.SetRow(r);
            TfHalvoniShowChart *chart = OpenHalvoniGroupChart(main, grid);
            if (chart) {
                chart->resize(1000, 700);
                QApplication::processEvents();
                ok = saveGalleryPicture(folder, u"halvoni_chart_groups.png"_s, chart) && ok;
                chart->close();
            }
            // the periods of the first line below it that holds a value in that column
            for (int v = r; v < grid.RowCount(); ++v) {
                if (!grid.Cells(c, v).trimmed().isEmpty()) {
                    grid.SetRow(v);
                    break;
                }
            }
            grabNextModal(folder, u"halvoni_chart_periods.png"_s, ok);
            ShowHalvoniPeriodChart(main, grid);
            return ok && chart;
        }
    }
    std::fprintf(stderr, "no cell offers a chart\n");
    return false;
}

// The report folded to its first group level and unfolded again, with a magnified corner
// of the unfolded lines (their height against the font).
bool grabFolding(const QString &folder, TfMainHalvoni *main)
{
    THalvoniGrid &grid = main->PersGrid();
    grid.CollapseLevel(THalvoniGridChange(grid, u"Ebene schließen").Write(), 1);
    QApplication::processEvents();
    bool ok = saveGalleryPicture(folder, u"halvoni_main_1_folded.png"_s, main);
    grid.ExpandLevel(THalvoniGridChange(grid, u"Ebene öffnen").Write(), 1);
    QApplication::processEvents();
    ok = saveGalleryPicture(folder, u"halvoni_main_1_unfolded.png"_s, main) && ok;
    const QImage shot = main->grab().toImage();
    const QRect corner(360, 300, 360, 150);
    ok = SavePicture(shot.copy(corner).scaled(corner.size() * 3),
                     QDir(folder).filePath(u"halvoni_main_1_unfolded_zoom.png"_s)) &&
         ok;
    return ok;
}

// The salary report scrolled to its first cost centre's foot line, which is named as its head.
bool grabFootLine(const QString &folder, TfMainHalvoni *main)
{
    THalvoniGrid &grid = main->PersGrid();
    auto *view = main->findChild<THalvoniGridView *>();
    int foot = -1;
    for (int r = 1; r < grid.RowCount() && foot < 0; ++r) {
        const TPersRowObject *row = grid.GetRowObject(r);
        if (row && row->PanelType() == HalvoniPanelDefs::ptSumPrevious && row->PanelLevel() == 0)
            foot = r;
    }
    if (!view || foot < 0) {
        std::fprintf(stderr, "no foot line of a cost centre\n");
        return false;
    }
    view->ScrollToCell(1, qMin(grid.RowCount() - 1, foot + 8));
    view->ScrollToCell(1, foot);
    QApplication::processEvents();
    const bool ok = saveGalleryPicture(folder, u"halvoni_main_2_foot.png"_s, main);
    view->ScrollToCell(1, 1);
    return ok;
}

// The second page of the report's print preview at its actual size.
bool grabSecondPage(const QString &folder, TfMainHalvoni *main)
{
    THalvoniGrid &grid = main->PersGrid();
    TakeHalvoniPrinterPage(grid);
    TfPrintPreview preview(main, 0, HalvoniPreviewSource(grid));
    preview.resize(1100, 1000);
    preview.SetZoom(1.0);
    preview.SetPage(2);
    preview.show();
    QApplication::processEvents();
    std::printf("print preview: %d pages, page %d shown\n", preview.PageCount(), preview.Page());
    return preview.Page() == 2 &&
           saveGalleryPicture(folder, u"halvoni_print_page2.png"_s, &preview);
}

// The main window with the progress window where it stands for the user: centred over the
// main window (the offscreen platform has no active window for it to find).
QImage withProgressWindow(QWidget *main)
{
    QImage shot = withFrame(main, main->grab().toImage());
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == main || !w->isVisible() || !w->inherits("TfUpdateProgress"))
            continue;
        const QImage progress = w->grab().toImage();
        QRect placed(QPoint(), progress.size());
        placed.moveCenter(shot.rect().center());
        QPainter p(&shot);
        p.drawImage(placed.topLeft(), progress);
    }
    return shot;
}

// The program's progress display of the next evaluation, which on "Generiere historische
// Datensätze" shows at once (the platform clock a second on) and has the command run as the
// user would give it then; the main window with the progress window over it is grabbed.
class TRefusingDisplay : public Platform::IProgressSink
{
public:
    // Saved: whether the picture was written (the run frees its display when it ends).
    TRefusingDisplay(std::unique_ptr<Platform::IProgressSink> Display, TfMainHalvoni *Main,
                     std::function<void()> Command, const QString &File, bool &Saved)
        : fDisplay(std::move(Display)), fMain(Main), fCommand(std::move(Command)), fFile(File),
          fSaved(Saved)
    {}
    void Start(int max, QString caption) override { fDisplay->Start(max, std::move(caption)); }
    void Finish() override { fDisplay->Finish(); }
    void HideStatus() override { fDisplay->HideStatus(); }
    void AllowCancel() override { fDisplay->AllowCancel(); }
    bool Cancelled() override { return fDisplay->Cancelled(); }
    void SetStatus(const QString &text) override
    {
        if (text != u"Generiere historische Datensätze "_s || fDone) {
            fDisplay->SetStatus(text);
            return;
        }
        fDone = true;
        const TDateTime later = Now() + 1000.0 / MSecsPerDay;
        SetNowProvider([later] { return later; });
        fDisplay->SetStatus(text);
        fCommand();
        QApplication::processEvents();
        const QImage shot = withProgressWindow(fMain);
        SetNowProvider({});
        fSaved = SavePicture(shot, fFile);
    }

private:
    std::unique_ptr<Platform::IProgressSink> fDisplay;
    TfMainHalvoni *fMain;
    std::function<void()> fCommand;
    QString fFile;
    bool fDone = false;
    bool &fSaved;
};

// "Spalte löschen" given while the evaluation files the history's records.
bool grabRefusedDuringRun(const QString &folder, TfMainHalvoni *main)
{
    bool made = false;
    bool saved = false;
    const Platform::ProgressSinkFactory program = Platform::SetProgressSinkFactory({});
    Platform::SetProgressSinkFactory([&]() -> std::unique_ptr<Platform::IProgressSink> {
        if (std::exchange(made, true))
            return program();
        return std::make_unique<TRefusingDisplay>(
            program(), main, [main] { main->findChild<QAction *>(u"tbColDel"_s)->trigger(); },
            QDir(folder).filePath(u"halvoni_refused_during_run.png"_s), saved);
    });
    main->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
    Platform::SetProgressSinkFactory(program);
    if (!saved)
        std::fprintf(stderr, "no refused command during the evaluation\n");
    return saved;
}

// The program's progress display of the next evaluation as the user sees it while the run
// files the records: at the first share of the records read shown (the platform clock a
// second on), the main window with the progress window over it is grabbed; with Cancel the
// user then clicks "Abbrechen", and the main window is grabbed again once the run is over.
class TRunPictureDisplay : public Platform::IProgressSink
{
public:
    TRunPictureDisplay(std::unique_ptr<Platform::IProgressSink> Display, TfMainHalvoni *Main,
                       const QString &File, bool Cancel, bool &Saved)
        : fDisplay(std::move(Display)), fMain(Main), fFile(File), fCancel(Cancel), fSaved(Saved)
    {}
    void Start(int max, QString caption) override { fDisplay->Start(max, std::move(caption)); }
    void Finish() override { fDisplay->Finish(); }
    void HideStatus() override { fDisplay->HideStatus(); }
    void AllowCancel() override { fDisplay->AllowCancel(); }
    bool Cancelled() override { return fCancelAsked || fDisplay->Cancelled(); }
    void SetStatus(const QString &text) override { fDisplay->SetStatus(text); }
    void SetPosition(int position, const QString &text) override
    {
        fDisplay->SetPosition(position, text);
        if (fDone || position <= 0)
            return;
        fDone = true;
        const TDateTime later = Now() + 1000.0 / MSecsPerDay;
        SetNowProvider([later] { return later; });
        fDisplay->SetPosition(position, text);
        QApplication::processEvents();
        const QImage shot = withProgressWindow(fMain);
        SetNowProvider({});
        fSaved = fCancel || SavePicture(shot, fFile);
        fCancelAsked = fCancel;
    }

private:
    std::unique_ptr<Platform::IProgressSink> fDisplay;
    TfMainHalvoni *fMain;
    QString fFile;
    bool fCancel;
    bool fDone = false;
    bool fCancelAsked = false;
    bool &fSaved;
};

// The run's bar while the records are read, and a run cancelled then (the report without data
// rows, the status line saying why).
bool grabRunningAndCancelled(const QString &folder, TfMainHalvoni *main)
{
    bool ok = true;
    for (const bool cancel : {false, true}) {
        bool made = false;
        bool saved = false;
        const QString file = QDir(folder).filePath(cancel ? u"halvoni_cancelled_run.png"_s
                                                          : u"halvoni_running_bar.png"_s);
        const Platform::ProgressSinkFactory program = Platform::SetProgressSinkFactory({});
        Platform::SetProgressSinkFactory([&]() -> std::unique_ptr<Platform::IProgressSink> {
            if (std::exchange(made, true))
                return program();
            return std::make_unique<TRunPictureDisplay>(program(), main, file, cancel, saved);
        });
        main->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
        Platform::SetProgressSinkFactory(program);
        QApplication::processEvents();
        if (cancel && saved)
            saved = saveGalleryPicture(folder, u"halvoni_cancelled_run.png"_s, main);
        if (!saved)
            std::fprintf(stderr, "no picture %s\n", qPrintable(file));
        ok = saved && ok;
    }
    return ok;
}

// A new report with every preset of the wizard ("weiter", "weiter", "OK"), evaluated.
bool grabWizardReport(const QString &folder, TfMainHalvoni *main)
{
    bool answered = false;
    QTimer::singleShot(300, [&answered] {
        QWidget *wizard = QApplication::activeModalWidget();
        if (!wizard)
            return;
        for (const QString &name : {u"btNext"_s, u"btNext"_s, u"btOK"_s})
            if (auto *button = wizard->findChild<QAbstractButton *>(name))
                button->click();
        answered = true;
    });
    main->tbNewClick();
    if (!answered) {
        std::fprintf(stderr, "no new-report wizard\n");
        return false;
    }
    main->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
    QApplication::processEvents();
    return saveGalleryPicture(folder, u"halvoni_main_wizard.png"_s, main);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: halvoni_gallery <folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    const QString root = folder + u"/demo"_s;
    QString error;
    if (!DemoClient::Make(root, DemoClient::TOptions(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString cfg = root + u"/Halvoni.CFG"_s;
    {
        QFile f(cfg);
        if (!f.open(QIODevice::WriteOnly) || f.write("p010=ADMIN\r\np001=1\r\np011=1\r\n") < 0)
            return 1;
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    bool ok = true;
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TfMainHalvoni *main = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<TfMainHalvoni *>(w); m && m->isVisible())
                main = m;
        if (!main || QApplication::activeModalWidget() ||
            QThread::currentThread()->loopLevel() != 1)
            return;
        driver.stop();
        main->showNormal();
        main->resize(1280, 800);
        for (int i = 0; i < DemoClient::DemoReportCount(); ++i) {
            main->HistoryItemClick(DemoClient::ReportDir(root) + u'/' +
                                   DemoClient::DemoReportFileName(i));
            main->findChild<QAction *>(u"Aktualisieren1"_s)->trigger();
            QApplication::processEvents();
            ok = saveGalleryPicture(folder, u"halvoni_main_%1.png"_s.arg(i + 1), main) && ok;
            if (i == 0) {
                ok = grabFolding(folder, main) && ok;
                ok = grabReportWindows(folder, main) && ok;
            }
            if (i == 1) {
                ok = grabFootLine(folder, main) && ok;
                ok = grabSecondPage(folder, main) && ok;
                ok = grabRefusedDuringRun(folder, main) && ok;
                ok = grabRunningAndCancelled(folder, main) && ok;
            }
            main->PersGrid().SetChanged(false);
        }
        ok = grabWizardReport(folder, main) && ok;
        main->PersGrid().SetChanged(false);
        main->close();
    });
    driver.start();
    const int code =
        RunHalvoni({QCoreApplication::applicationFilePath(), {cfg}, DemoClient::ConfigDir(root)});
    return code == 0 && ok ? 0 : 1;
}
