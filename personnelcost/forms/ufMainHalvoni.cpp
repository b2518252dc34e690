/*
 * Builds the main window of the report program and carries out its commands on the report grid,
 * the filter grid and the report file. An action's signal runs its slot under RunGuarded, and the
 * slot works inside RunCommand, which opens a change of the grid or refuses while an evaluation
 * runs, or hands the result of a HalvoniCommands function to applyCommand. The grid's changed flag
 * decides whether CheckSave asks, and dataStale tells that the shown values no longer fit the
 * definition. PersGridClick brings fields, frame buttons and level buttons in line with the grid
 * and has to follow whatever changes the current cell.
 */
#include "personnelcost/forms/ufMainHalvoni.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/forms/cSaveWinProperties.h"
#include "foundation/forms/uSplash.h"
#include "foundation/forms/uWindowsGui.h"
#include "foundation/forms/ufAboutMorvekPrg.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "foundation/uWindows.h"
#include "foundation/utFiles.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/data/uMorvekPersonalstamm.h"
#include "personnelcost/forms/uHalvoniColumnEditors.h"
#include "personnelcost/forms/uHalvoniGridView.h"
#include "personnelcost/forms/uHalvoniToolPictures.h"
#include "personnelcost/forms/uPrintPreview.h"
#include "personnelcost/forms/ufAboutHalvoni.h"
#include "personnelcost/forms/ufChangeYear.h"
#include "personnelcost/forms/ufEditHalvoniFilter.h"
#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/forms/ufHalvoniReportSettings.h"
#include "personnelcost/forms/ufHalvoniShowChart.h"
#include "personnelcost/forms/ufLookupList.h"
#include "personnelcost/forms/ufNewHalvoniReport.h"
#include "personnelcost/forms/ufPwhisData.h"
#include "personnelcost/forms/uframeHalvoniFilter.h"
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniExport.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniFilterLists.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniReportRun.h"
#include "personnelcost/report/uHalvoniWorksheetCommands.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/FileReplace.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"
#include "ui/uOOCalc.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>
#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QDesktopServices>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <array>
#include <optional>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in the title and in currentFileName while a report has no file. saveFileName is empty
// then, and that, not this text, makes saving ask for a name.
const QString kUnnamed = u"unbenannt"_s;
// Reports of builds below this one may refer to the old numbers of the system wage types.
constexpr int kFirstFileIdWithNewSystemWageTypes = 94;

std::function<bool(const QString &)> &mainHalvoniOpener()
{
    // Built on first use and returned by reference, so SetDocumentOpener writes the same function
    // that mainHalvoniOpenDocument reads. It belongs to the process, not to one window.
    static std::function<bool(const QString &)> opener;
    return opener;
}

bool mainHalvoniOpenDocument(const QString &fileName)
{
    // An installed opener replaces the desktop call completely, and its answer counts: false makes
    // the help and manual commands say that the file cannot be opened.
    if (mainHalvoniOpener())
        return mainHalvoniOpener()(fileName);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// The picture of a report currency: the currency's sign on a coin.
QIcon mainHalvoniCurrencyIcon(int currency)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Currency 1 is drawn as DM on gold, every other value as € on blue, so a new report, which
    // starts with 0, shows €. The two letters of DM get 10 pixels instead of 14.
    p.setBrush(currency == 1 ? QColor(0xc8, 0xa0, 0x30) : QColor(0x30, 0x60, 0xb0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 22, 22);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(currency == 1 ? 10 : 14);
    p.setFont(font);
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, currency == 1 ? u"DM"_s : u"€"_s);
    return QIcon(pixmap);
}

// A picture of a few letters for the commands that have no standard one.
QIcon mainHalvoniLetterIcon(const QString &letters, const QColor &colour)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // One colour gives the border, a lighter fill and darker letters. Text of more than one letter
    // is drawn at 10 pixels instead of 14.
    p.setPen(QPen(colour, 1.5));
    p.setBrush(colour.lighter(185));
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(letters.size() > 1 ? 10 : 14);
    p.setFont(font);
    p.setPen(colour.darker(140));
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, letters);
    return QIcon(pixmap);
}

// The splash of the master-data loaders, as status window.
class TMainHalvoniStatusSplash
{
public:
    explicit TMainHalvoniStatusSplash(QWidget *owner)
    {
        m_splash = new TfSplash();
        // While the main window is still being constructed it is not visible, and the splash then
        // stands alone. Later it becomes a window of its owner. Changing the parent hides a
        // widget, so show has to come after this step.
        if (owner && owner->isVisible()) {
            m_splash->setParent(owner, Qt::Window | Qt::FramelessWindowHint);
        }
        m_splash->SetTitle(Platform::ApplicationTitle());
        m_splash->show();
    }
    ~TMainHalvoniStatusSplash() { delete m_splash.data(); }
    TMainHalvoniStatusSplash(const TMainHalvoniStatusSplash &) = delete;
    TMainHalvoniStatusSplash &operator=(const TMainHalvoniStatusSplash &) = delete;

    void SetStatus(const QString &text)
    {
        if (m_splash)
            m_splash->SetStatus(text);
    }
    void Hide()
    {
        if (m_splash)
            m_splash->hide();
    }

private:
    // With an owner set, the splash can be deleted together with that window. The QPointer then
    // turns null, the calls above do nothing and the delete in the destructor has no effect.
    QPointer<TfSplash> m_splash;
};

// What the window does during a run: the status texts in the program's progress window
// (shown once the run has lasted half a second, modal: its "Abbrechen" and Escape, and
// painting, are all of the user's that reaches the program while the run works), the
// question and the warnings as message boxes, a failing movement query's SQL on the
// clipboard and its message at once.
class TMainHalvoniRunHost : public IHalvoniRunHost
{
public:
    // StatusLine: the window's status line, which says what the run does while it works.
    TMainHalvoniRunHost(THalvoniGrid &Grid, std::function<void(const QString &)> StatusLine)
        : m_grid(Grid), m_statusLine(std::move(StatusLine))
    {}
    ~TMainHalvoniRunHost() override { Close(); }
    void SetStatus(const QString &Text) override
    {
        // The status line gets the text whether or not a progress display can be made, so a run
        // without one still reports what it does.
        m_statusLine(Text);
        if (show(Text))
            m_display->SetStatus(Text);
    }
    // The bar at the share of the work done (of HalvoniRunSteps).
    void SetPosition(int Position, const QString &Text) override
    {
        m_statusLine(Text);
        // Remembered before show, because show may have to start the display again and then sends
        // this position to it.
        m_position = Position;
        if (show(Text))
            m_display->SetPosition(Position, Text);
    }
    // A display that was never made, or that was finished for a message, counts as not cancelled.
    bool Cancelled() override { return m_display && m_started && m_display->Cancelled(); }
    // The window goes out of the way of a message; the next status text shows it again.
    void HideStatus() override
    {
        if (m_display && m_started)
            m_display->Finish();
        m_started = false;
    }
    bool Confirm(const QString &Question) override
    {
        HideStatus();
        // Only Yes confirms; closing the box counts as No.
        return MessageDlg(Question, mtWarning, mbYesNo) == mrYes;
    }
    void ShowWarning(const QString &Text) override
    {
        HideStatus();
        MessageDlg(Text, mtWarning, mbOK);
    }
    void ShowQueryFailure(const QString &Message, const QString &Sql) override
    {
        HideStatus();
        Platform::SetClipboardText(Sql);
        MessageDlg(Message, mtError, mbOK);
    }
    // The run is over: its window goes before its result is shown.
    void Close()
    {
        // May run twice, as the destructor calls it again after an explicit Close: with the
        // display gone, HideStatus only resets the started flag.
        HideStatus();
        m_display.reset();
    }

private:
    // The display made and started (again after a message, where the bar stood); false
    // without one.
    bool show(const QString &Text)
    {
        // Made on the first text only. When the grid's host supplies no display, each later text
        // tries again and the caller goes on with the status line alone. AllowCancel is called
        // once, before the first start.
        if (!m_display) {
            m_display = m_grid.Host().CreateProgress();
            if (!m_display)
                return false;
            m_display->AllowCancel();
        }
        if (!m_started) {
            m_started = true;
            m_display->Start(HalvoniRunSteps, Text);
            // Example: the bar stands at 40 and a warning is shown, so HideStatus finishes the
            // display. The next status text starts it again and sends 40, so the progress already
            // made is not lost to the eye.
            if (m_position > 0)
                m_display->SetPosition(m_position, Text);
        }
        return true;
    }

    THalvoniGrid &m_grid;
    std::function<void(const QString &)> m_statusLine;
    std::unique_ptr<Platform::IProgressSink> m_display;
    bool m_started = false;
    int m_position = 0;
};

// The find dialog: text and direction; each "Weitersuchen" searches the worksheet from the
// current cell on. It stays open beside the window until it is closed.
class TMainHalvoniFindDialog : public QDialog
{
public:
    TMainHalvoniFindDialog(QWidget *parent, std::function<bool(const QString &, int)> find)
        : QDialog(parent), m_find(std::move(find))
    {
        setObjectName(u"FindDialog1"_s);
        setWindowTitle(u"Suchen"_s);
        auto *layout = new QGridLayout(this);
        layout->addWidget(new QLabel(u"Suchen &nach:"_s, this), 0, 0);
        edFind = new QLineEdit(this);
        edFind->setObjectName(u"edFind"_s);
        layout->addWidget(edFind, 0, 1, 1, 2);
        auto *direction = new QGroupBox(u"Richtung"_s, this);
        auto *directionLayout = new QHBoxLayout(direction);
        rbUp = new QRadioButton(u"&Aufwärts"_s, direction);
        rbUp->setObjectName(u"rbUp"_s);
        rbDown = new QRadioButton(u"A&bwärts"_s, direction);
        rbDown->setObjectName(u"rbDown"_s);
        rbDown->setChecked(true);
        directionLayout->addWidget(rbUp);
        directionLayout->addWidget(rbDown);
        layout->addWidget(direction, 1, 0, 1, 2);
        auto *btFind = new QPushButton(u"&Weitersuchen"_s, this);
        btFind->setObjectName(u"btFind"_s);
        btFind->setDefault(true);
        auto *btClose = new QPushButton(u"Schließen"_s, this);
        btClose->setObjectName(u"btClose"_s);
        layout->addWidget(btFind, 1, 2);
        layout->addWidget(btClose, 2, 2);
        connect(btFind, &QPushButton::clicked, this, [this] { findNext(); });
        connect(btClose, &QPushButton::clicked, this, &QDialog::close);
    }

    void findNext()
    {
        const QString text = edFind->text();
        if (text.isEmpty())
            return;
        // The search function takes 1 for downwards and 0 for upwards and answers whether it found
        // something. An empty text never reaches it.
        if (!m_find(text, rbDown->isChecked() ? 1 : 0))
            MessageDlg(u"Der Text \""_s + text + u"\" wurde nicht gefunden."_s, mtInformation,
                       mbOK);
    }

private:
    std::function<bool(const QString &, int)> m_find;
    QLineEdit *edFind = nullptr;
    QRadioButton *rbUp = nullptr;
    QRadioButton *rbDown = nullptr;
};

} // namespace

// Holds the window's models and the pointers to its widgets. The models are members and die with
// this struct; the widgets and actions belong to the window through Qt's parents and are not
// deleted here. The order of the models matters: lists is constructed from grid, so grid has to be
// declared first, and on destruction lists and filterGrid go before grid.
struct TfMainHalvoni::Private
{
    explicit Private(TDatabase &database) : db(database), lists(grid) {}

    TDatabase &db;
    THalvoniGrid grid;
    TFilterGrid filterGrid;
    THalvoniFilterLists lists;
    QString currentFileName = kUnnamed;
    // The file that a plain save writes to. Empty means the report has never been loaded or saved
    // under a name, and saveReport then opens the file dialog.
    QString saveFileName;
    // True when the shown values may not fit the definition: after loading, after a failed run and
    // after edits of columns or filter. Of the window's own commands only a completed run clears
    // it. The currency switch refuses while it is set.
    bool dataStale = false;
    QString section;

    QSplitter *splitter = nullptr;
    TframeHalvoniFilter *filterFrame = nullptr;
    THalvoniGridView *gridView = nullptr;
    QMenu *fileMenu = nullptr;
    QAction *historyAnchor = nullptr;

    QAction *actNew = nullptr, *actOpen = nullptr, *actSave = nullptr, *actSaveAs = nullptr,
            *actClose = nullptr, *actProperties = nullptr, *actReload = nullptr,
            *actSetup = nullptr, *actExport = nullptr, *actPrint = nullptr, *actQuit = nullptr,
            *actCopy = nullptr, *actPaste = nullptr, *actCut = nullptr, *actDelete = nullptr,
            *actSelectAll = nullptr, *actEditColumn = nullptr, *actResolvePeriod = nullptr,
            *actReplaceYears = nullptr, *actFont = nullptr, *actBackground = nullptr,
            *actTextFormat = nullptr, *actRefresh = nullptr, *actShowFilter = nullptr,
            *actFixWindow = nullptr, *actHelp = nullptr, *actManual = nullptr, *actInfo = nullptr,
            *actPrintNow = nullptr, *actPreview = nullptr, *actCurrency = nullptr,
            *actExcel = nullptr, *actFind = nullptr, *actColEdit = nullptr, *actColDel = nullptr,
            *actColMoveLeft = nullptr, *actColMoveRight = nullptr, *actColOpen = nullptr,
            *actColClose = nullptr;
    // the two views, in the "&Darstellung" menu and in the view button's drop-down
    QAction *actOutlineView = nullptr, *actTableView = nullptr, *pmOutlineView = nullptr,
            *pmTableView = nullptr;
    QToolButton *tbChangeOutline = nullptr;
    // the column kind the "Spalte einfügen" button inserts, by its menu tag
    QToolButton *tbAddColumn = nullptr;
    QList<QAction *> addColumnItems;
    // The kind that a click on the insert button uses. It starts with 1, and UpdateAddColumnButton
    // has to run after each change to move the check mark and the picture.
    int addColumnTag = 1;
    QLineEdit *edRowHeight = nullptr;
    QLineEdit *edColWidth = nullptr;
    QComboBox *cbFrameWidth = nullptr;
    std::array<QToolButton *, HalvoniCommands::FrameSideCount> frameButtons{};
    QStringList commandLine;
    QPointer<QDialog> findDialog;
    QMenu *insertColumnsMenu = nullptr;
    QMenu *viewMenu = nullptr;
};

void TfMainHalvoni::SetDocumentOpener(std::function<bool(const QString &)> opener)
{
    mainHalvoniOpener() = std::move(opener);
}

// Order matters here. Actions come first, as menus and tool bars are filled from them; the tool
// bars come before the grid view, whose signals run PersGridClick and need the size fields and
// frame buttons. The grid gets the window as its host through a shared_ptr without a control
// block, so releasing it never deletes the window.
TfMainHalvoni::TfMainHalvoni(TDatabase &db, QWidget *parent,
                             const std::function<void(const QString &)> &Status)
    : QMainWindow(parent), d(std::make_unique<Private>(db))
{
    setObjectName(u"fMainHalvoni"_s);
    // position, size and state are kept per user
    new TSaveWinProperties(this);
    d->section = HalvoniSettingsSection();
    d->grid.setObjectName(u"PersGridModel"_s);
    d->grid.FilterLists = &d->lists;
    // The grid takes its values from the program-wide evaluation list, not from a list of this
    // window.
    d->grid.ValueSource = &EvaluationList();

    createActions();
    createMenus();
    createToolBars();

    // the filter frame above a splitter, the worksheet below
    d->splitter = new QSplitter(Qt::Vertical, this);
    d->splitter->setObjectName(u"Splitter1"_s);
    d->filterFrame = new TframeHalvoniFilter(d->splitter, &d->filterGrid);
    d->filterGrid.ReportGrid = &d->grid;
    // the frame's add, edit, copy and delete change the definition
    connect(d->filterFrame, &TframeHalvoniFilter::DataStale, this, [this] { d->dataStale = true; });
    d->gridView = new THalvoniGridView(&d->grid, d->splitter);
    // a click or a move in the grid: sizes, frames, status bar and level buttons
    connect(d->gridView, &THalvoniGridView::SelectionChanged, this, &TfMainHalvoni::PersGridClick);
    connect(d->gridView, &THalvoniGridView::HeaderClicked, this, &TfMainHalvoni::PersGridClick);
    connect(&d->grid, &THalvoniGrid::OnColWidthChanged, this, &TfMainHalvoni::PersGridClick);
    connect(&d->grid, &THalvoniGrid::OnRowHeightChanged, this, &TfMainHalvoni::PersGridClick);
    connect(d->gridView, &THalvoniGridView::ColumnsMoved, this,
            [this](int Left, int Right, int Target) {
                RunGuarded(this, u"Spalte verschieben"_s, [&] {
                    applyCommand(
                        HalvoniCommands::ColumnBlockMovedCommand(d->grid, Left, Right, Target));
                });
            });
    connect(d->gridView, &THalvoniGridView::CellDoubleClicked, this, [this](int ACol, int ARow) {
        RunGuarded(this, u"Doppelklick"_s, [&] { PersGridDblClick(ACol, ARow); });
    });
    // the window answers its grid itself; the grid is gone before the window is
    d->grid.SetHost(std::shared_ptr<IHalvoniGridHost>(std::shared_ptr<IHalvoniGridHost>(), this));
    // the corner cell opens the report properties
    connect(d->gridView, &THalvoniGridView::CornerDoubleClicked, this,
            [this] { RunGuarded(this, u"Eigenschaften"_s, [&] { Eigenschaften1Click(); }); });
    d->splitter->addWidget(d->filterFrame);
    d->splitter->addWidget(d->gridView);
    d->splitter->setStretchFactor(0, 0);
    d->splitter->setStretchFactor(1, 1);
    d->splitter->setSizes({150, 600});
    setCentralWidget(d->splitter);
    statusBar()->setObjectName(u"StatusBar1"_s);
    statusBar()->showMessage(u"Bereit"_s);

    // the company-level master data
    if (Status) {
        // A caller that passes Status shows the loading texts itself, so no splash is made here.
        LoadMasterData(Status);
    } else {
        loadMasterData();
    }

    UpdateCurrencyButton();
    // The check was set before its signal was connected, so the frame has to be brought into that
    // state by hand.
    ShowFilter(d->actShowFilter->isChecked());

    if (GetHKLocalBool(d->section, u"LoggingAktiv"_s, false)) {
        Logger().Active = true;
        Logger().StartLogging(DefaultLogFileName(Now()));
    }

    // Comes after the views and actions exist, because it clears the filter through the frame,
    // resets checks and pictures and ends in PersGridClick. It also gives the grid its filter
    // definition, which loading and saving rely on.
    NewReport();
    d->currentFileName = kUnnamed;
    UpdateAddColumnButton();
    resize(1100, 750);
}

TfMainHalvoni::~TfMainHalvoni()
{
    // the views over the window's own models go before the models do: a shown window hides
    // its children as it closes, and the filter view reads its grid then
    delete takeCentralWidget();
    // Both point into members that are destroyed before the grid. Clearing them keeps the grid
    // from reaching a dead filter or list while it is itself being destroyed.
    d->grid.FilterDefinition = nullptr;
    d->grid.FilterLists = nullptr;
}

THalvoniGrid &TfMainHalvoni::PersGrid() const
{
    return d->grid;
}

TFilterGrid &TfMainHalvoni::FilterGrid() const
{
    return d->filterGrid;
}

QString TfMainHalvoni::CurrentFileName() const
{
    return d->currentFileName;
}

QString TfMainHalvoni::SaveFileName() const
{
    return d->saveFileName;
}

bool TfMainHalvoni::DataStale() const
{
    return d->dataStale;
}

void TfMainHalvoni::SetDataStale(bool stale)
{
    d->dataStale = stale;
}

// ---- The grid's host ---------------------------------------------------------------------------

bool TfMainHalvoni::EditColumn(TPersColObject &Column, QPoint &ScreenPos, TNavigation &Navigation)
{
    // The dialog gets a 1 by 1 rectangle at ScreenPos as its anchor. Conditions edited inside it
    // go to EditFilterCondition, with the look-up settings read from the grid at that moment, so a
    // changed report date or base counts at once.
    return EditColumnInDialog(Column, QRect(ScreenPos, QSize(1, 1)), frameGeometry(), Navigation,
                              this, [this](TFilterDefListItem &Cell, const QPoint &At) {
                                  return EditFilterCondition(
                                      Cell, At, TLookupSettings::FromGrid(&d->grid), this);
                              });
}

bool TfMainHalvoni::EditCellText(THalvoniGrid &Grid, int ACol, int ARow, QString &Text,
                                 const QFont *Font)
{
    // over the cell where the view shows it, else at the mouse with the column's width
    const QRect shown = &Grid == &d->grid ? d->gridView->CellRect(ACol, ARow) : QRect();
    // A cell of another grid, or one scrolled out of view, has an empty rectangle. The editor then
    // opens at the mouse, as wide as the column and 1 pixel high; otherwise the view's rectangle
    // is turned into screen coordinates.
    const QRect cell =
        shown.isEmpty()
            ? QRect(QCursor::pos(), QSize(Grid.ColWidths(ACol), 1))
            : QRect(d->gridView->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    return EditCellInDialog(cell, frameGeometry(), Text, Font, this);
}

void TfMainHalvoni::ShowMessage(const QString &Text, TMsgDlgType Kind)
{
    // The leading colons are needed: inside this method the plain name would find the member and
    // call itself.
    if (Kind == mtCustom)
        ::ShowMessage(Text);
    else
        MessageDlg(Text, Kind, mbOK);
}

QString TfMainHalvoni::AskSaveFileName(const TFileDialogRequest &Request)
{
    return PromptSaveFileName(Request);
}

void TfMainHalvoni::ShowStatus(const QString &Text)
{
    statusBar()->showMessage(Text);
}

// ---- Window -----------------------------------------------------------------------------------

void TfMainHalvoni::createActions()
{
    // The window is the parent of each action made here and deletes it. The shortcut is set only
    // when one is given.
    const auto make = [this](const QString &name, const QString &text,
                             const QKeySequence &key = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    // Wraps a slot so that a failure is shown under the command's name instead of leaving the
    // event handler. It takes void methods without arguments only.
    const auto guarded = [this](QAction *a, const QString &what, void (TfMainHalvoni::*slot)()) {
        connect(a, &QAction::triggered, this,
                [this, what, slot] { RunGuarded(this, what, [&] { (this->*slot)(); }); });
    };
    QStyle *style = QApplication::style();

    d->actNew = make(u"Neu1"_s, u"&Neu"_s, QKeySequence::New);
    d->actNew->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    d->actNew->setToolTip(u"Neue Datei erstellen"_s);
    guarded(d->actNew, u"Neu"_s, &TfMainHalvoni::tbNewClick);
    d->actOpen = make(u"Oeffnen1"_s, u"Ö&ffnen"_s, QKeySequence::Open);
    d->actOpen->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
    d->actOpen->setToolTip(u"Datei öffnen"_s);
    guarded(d->actOpen, u"Öffnen"_s, &TfMainHalvoni::tbLoadClick);
    d->actSave = make(u"Speichern1"_s, u"&Speichern"_s, QKeySequence(Qt::CTRL | Qt::Key_S));
    d->actSave->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
    d->actSave->setToolTip(u"Datei speichern"_s);
    // Connected by hand because tbSaveClick answers a bool and so does not fit the slot type of
    // guarded.
    connect(d->actSave, &QAction::triggered, this,
            [this] { RunGuarded(this, u"Speichern"_s, [&] { tbSaveClick(); }); });
    d->actSaveAs = make(u"Speichernunter1"_s, u"Speichern &unter"_s);
    guarded(d->actSaveAs, u"Speichern unter"_s, &TfMainHalvoni::Speichernunter1Click);
    d->actClose = make(u"Schliessen1"_s, u"S&chließen"_s);
    // Closing a report is the same as starting a new one: the question about saving, an empty
    // report, then the wizard.
    guarded(d->actClose, u"Schließen"_s, &TfMainHalvoni::tbNewClick);
    d->actProperties = make(u"Eigenschaften1"_s, u"&Eigenschaften"_s);
    guarded(d->actProperties, u"Eigenschaften"_s, &TfMainHalvoni::Eigenschaften1Click);
    d->actReload = make(u"Stammdatenneueinlesen1"_s, u"St&ammdaten neu einlesen"_s);
    guarded(d->actReload, u"Stammdaten neu einlesen"_s,
            &TfMainHalvoni::Stammdatenneueinlesen1Click);
    d->actSetup = make(u"Programmeinstellungen1"_s, u"&Programmeinstellungen"_s);
    guarded(d->actSetup, u"Programmeinstellungen"_s, &TfMainHalvoni::Programmeinstellungen1Click);
    // "&Eigenschaften" has the E
    d->actExport = make(u"Export1"_s, u"E&xport"_s);
    guarded(d->actExport, u"Export"_s, &TfMainHalvoni::Export1Click);
    d->actPrint = make(u"Drucken1"_s, u"&Drucken"_s);
    d->actPrint->setToolTip(u"Druckoptionen"_s);
    guarded(d->actPrint, u"Drucken"_s, &TfMainHalvoni::Drucken1Click);
    d->actQuit = make(u"Beenden1"_s, u"&Beenden"_s);
    connect(d->actQuit, &QAction::triggered, this, &QWidget::close);

    d->actCopy = make(u"Kopieren1"_s, u"&Kopieren"_s, QKeySequence(Qt::CTRL | Qt::Key_C));
    guarded(d->actCopy, u"Kopieren"_s, &TfMainHalvoni::Kopieren1Click);
    d->actPaste = make(u"Einfuegen1"_s, u"&Einfügen"_s, QKeySequence(Qt::CTRL | Qt::Key_V));
    guarded(d->actPaste, u"Einfügen"_s, &TfMainHalvoni::Einfuegen1Click);
    d->actCut = make(u"Ausschneiden1"_s, u"&Ausschneiden invisible!!"_s);
    d->actCut->setVisible(false);
    // the menu's "Löschen" deletes the selected columns, as the button does
    d->actDelete = make(u"Loeschen1"_s, u"&Löschen"_s, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    guarded(d->actDelete, u"Löschen"_s, &TfMainHalvoni::tbColDelClick);
    d->actSelectAll = make(u"Allesauswaehlen1"_s, u"Alles aus&wählen invisible!!"_s);
    d->actSelectAll->setVisible(false);
    d->actEditColumn =
        make(u"Spaltebearbeiten1"_s, u"Spalte &bearbeiten"_s, QKeySequence(Qt::Key_F2));
    connect(d->actEditColumn, &QAction::triggered, this, [this] {
        RunGuarded(this, u"Spalte bearbeiten"_s, [&] { d->gridView->EditColumn(d->grid.Col()); });
    });
    d->actResolvePeriod = make(u"Periodenspalteaufloesen1"_s, u"&Periodenspalte - auflösen"_s);
    connect(d->actResolvePeriod, &QAction::triggered, this, [this] {
        RunGuarded(this, u"Periodenspalte auflösen"_s,
                   [&] { applyCommand(HalvoniCommands::SplitPeriodColumn(d->grid)); });
    });
    d->actReplaceYears =
        make(u"PeriodenspaltenJahreersetzen1"_s, u"Periodenspalten - &Jahre ersetzen"_s);
    connect(d->actReplaceYears, &QAction::triggered, this, [this] {
        RunGuarded(this, u"Jahre ersetzen"_s, [&] {
            // The dialog works on the grid while the change is open. Only an accepted dialog marks
            // the report as changed.
            RunCommand(u"Jahre ersetzen"_s, THalvoniCommandKind::Edits,
                       [&](const THalvoniCommand &) {
                           TfChangeYear dialog(d->grid, this);
                           if (dialog.exec() == QDialog::Accepted)
                               d->grid.SetChanged(true);
                       });
        });
    });
    d->actFont = make(u"Schriftart1"_s, u"Schri&ftart"_s, QKeySequence(Qt::CTRL | Qt::Key_F));
    d->actFont->setIcon(mainHalvoniLetterIcon(u"A"_s, QColor(0x20, 0x20, 0x20)));
    d->actFont->setToolTip(u"Schriftart wählen"_s);
    connect(d->actFont, &QAction::triggered, this, [this] {
        RunGuarded(this, u"Schriftart"_s, [&] {
            RunCommand(u"Schriftart"_s, THalvoniCommandKind::Edits,
                       [&](const THalvoniCommand &) { d->gridView->ChooseRowFont(); });
        });
    });
    d->actBackground =
        make(u"Hintergrundfarbe1"_s, u"&Hintergrundfarbe"_s, QKeySequence(Qt::CTRL | Qt::Key_H));
    d->actBackground->setIcon(mainHalvoniLetterIcon(u"▦"_s, QColor(0xd0, 0x90, 0x20)));
    d->actBackground->setToolTip(u"Hintergrundfarbe wählen"_s);
    connect(d->actBackground, &QAction::triggered, this, [this] {
        RunGuarded(this, u"Hintergrundfarbe"_s, [&] {
            RunCommand(u"Hintergrundfarbe"_s, THalvoniCommandKind::Edits,
                       [&](const THalvoniCommand &) { d->gridView->ChooseRowColor(); });
        });
    });
    d->actTextFormat = make(u"Textformateinstellen1"_s, u"&Textformat einstellen - not visible"_s);
    d->actTextFormat->setVisible(false);

    d->actRefresh = make(u"Aktualisieren1"_s, u"&Aktualisieren"_s, QKeySequence(Qt::Key_F3));
    d->actRefresh->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
    d->actRefresh->setToolTip(u"Daten aktualisieren"_s);
    guarded(d->actRefresh, u"Daten aktualisieren"_s, &TfMainHalvoni::tbRequestDataClick);
    // the views: the menu's and the drop-down's items choose one, the button switches
    const auto viewItem = [&](const QString &name, const QString &text, bool outline) {
        // Menu and drop-down have their own pair of actions, so four items show one state. A click
        // toggles the clicked item by itself; UpdateOutlineButtons then sets all four from the
        // grid, which also undoes the toggle when the switch was refused.
        QAction *a = make(name, text);
        a->setCheckable(true);
        a->setIcon(HalvoniToolPictures::CommandPicture(outline ? HalvoniToolPictures::cpOutlineView
                                                               : HalvoniToolPictures::cpTableView));
        connect(a, &QAction::triggered, this, [this, outline] {
            RunGuarded(this, u"Darstellung"_s, [&] { OnMniChangeOutlineClick(outline); });
        });
        return a;
    };
    d->actOutlineView = viewItem(u"Baumansicht1"_s, u"&Baumansicht"_s, true);
    d->actTableView = viewItem(u"Tabellenansicht1"_s, u"&Tabellenansicht"_s, false);
    d->pmOutlineView = viewItem(u"pmBaumansicht"_s, u"&Baumansicht"_s, true);
    d->pmTableView = viewItem(u"pmTabellenansicht"_s, u"&Tabellenansicht"_s, false);

    // the column buttons
    const auto columnButton = [&](const QString &name, const QString &hint,
                                  HalvoniToolPictures::TCommandPicture picture,
                                  const std::function<void()> &click) {
        // The hint is the action's text and also the name under which a failure is shown. Hint and
        // click are captured by value, because the arguments are gone when the user presses the
        // button.
        QAction *a = make(name, hint);
        a->setIcon(HalvoniToolPictures::CommandPicture(picture));
        connect(a, &QAction::triggered, this,
                [this, hint, click] { RunGuarded(this, hint, [&] { click(); }); });
        return a;
    };
    d->actColEdit = columnButton(u"tbColEdit"_s, u"Spalte bearbeiten"_s,
                                 HalvoniToolPictures::cpEditColumn, [this] { tbColEditClick(); });
    d->actColDel = columnButton(u"tbColDel"_s, u"Spalte löschen"_s,
                                HalvoniToolPictures::cpDeleteColumn, [this] { tbColDelClick(); });
    d->actColMoveLeft = columnButton(
        u"tbColMoveLeft"_s, u"Spalte nach links verschieben"_s, HalvoniToolPictures::cpMoveLeft,
        [this] { applyColumnMove(HalvoniCommands::MoveColumnLeft(d->grid)); });
    d->actColMoveRight = columnButton(
        u"tbColMoveRight"_s, u"Spalte nach rechts verschieben"_s, HalvoniToolPictures::cpMoveRight,
        [this] { applyColumnMove(HalvoniCommands::MoveColumnRight(d->grid)); });
    d->actColOpen =
        columnButton(u"tbColOpen"_s, u"Ebene öffnen"_s, HalvoniToolPictures::cpOpenLevel,
                     [this] { d->gridView->ExpandLevel(d->grid.Col()); });
    d->actColClose =
        columnButton(u"tbColClose"_s, u"Ebene schliessen"_s, HalvoniToolPictures::cpCloseLevel,
                     [this] { d->gridView->CollapseLevel(d->grid.Col()); });
    // Level buttons start disabled; PersGridClick enables them when the current cell allows it.
    d->actColOpen->setEnabled(false);
    d->actColClose->setEnabled(false);
    d->actShowFilter = make(u"Filteranzeigen1"_s, u"&Filter anzeigen"_s);
    d->actShowFilter->setCheckable(true);
    d->actShowFilter->setChecked(true);
    d->actShowFilter->setIcon(mainHalvoniLetterIcon(u"F"_s, QColor(0x20, 0x60, 0xc0)));
    d->actShowFilter->setToolTip(u"Filter anzeigen"_s);
    // Connected only after the check was set. ShowFilter uses the filter frame, which does not
    // exist yet while the actions are being made, so an earlier connection would reach a null
    // pointer.
    connect(d->actShowFilter, &QAction::toggled, this, &TfMainHalvoni::ShowFilter);
    d->actFixWindow = make(u"Fensterfixieren1"_s, u"Fenster fi&xieren"_s);
    d->actFixWindow->setCheckable(true);
    d->actFixWindow->setIcon(mainHalvoniLetterIcon(u"#"_s, QColor(0x70, 0x70, 0x70)));
    d->actFixWindow->setToolTip(u"Fenster fixieren"_s);
    // triggered, not toggled: a loaded report sets the check without fixing anything again
    connect(d->actFixWindow, &QAction::triggered, this, [this](bool down) {
        RunGuarded(this, u"Fenster fixieren"_s, [&] {
            const bool ran = RunCommand(
                u"Fenster fixieren"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &) {
                    // ApplyFixWindow answers whether the panes are fixed now. The item shows that
                    // answer and not the click, as fixing may not be possible at the current cell.
                    d->actFixWindow->setChecked(HalvoniCommands::ApplyFixWindow(d->grid, down));
                    d->grid.SetChanged(true);
                });
            // refused: the item as the report is
            if (!ran)
                d->actFixWindow->setChecked(d->grid.FixWindow());
        });
    });

    d->actHelp = make(u"Inhalt1"_s, u"&Inhalt"_s, QKeySequence(Qt::Key_F1));
    guarded(d->actHelp, u"Hilfe"_s, &TfMainHalvoni::Inhalt1Click);
    d->actManual = make(u"Handbuch1"_s, u"Handbuch"_s);
    guarded(d->actManual, u"Handbuch"_s, &TfMainHalvoni::Handbuch1Click);
    d->actInfo = make(u"Info1"_s, u"Inf&o..."_s);
    guarded(d->actInfo, u"Info"_s, &TfMainHalvoni::Info1Click);

    d->actPrintNow = make(u"tbPrint"_s, u"Datei drucken"_s);
    d->actPrintNow->setIcon(mainHalvoniLetterIcon(u"P"_s, QColor(0x50, 0x50, 0x50)));
    guarded(d->actPrintNow, u"Datei drucken"_s, &TfMainHalvoni::tbPrintClick);
    d->actPreview = make(u"tbPreview"_s, u"Seitenansicht"_s);
    d->actPreview->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    guarded(d->actPreview, u"Seitenansicht"_s, &TfMainHalvoni::tbPreviewClick);
    d->actCurrency = make(u"tbCurrency"_s, u"Berichtswährung umschalten"_s);
    guarded(d->actCurrency, u"Berichtswährung umschalten"_s, &TfMainHalvoni::tbCurrencyClick);
    d->actExcel = make(u"tbExcel"_s, u"Tabelle nach Excel exportieren"_s);
    d->actExcel->setIcon(mainHalvoniLetterIcon(u"X"_s, QColor(0x20, 0x80, 0x40)));
    guarded(d->actExcel, u"Tabelle nach Excel exportieren"_s, &TfMainHalvoni::tbExcelClick);
    d->actFind = make(u"tbFind"_s, u"Tabelle nach Text durchsuchen"_s);
    d->actFind->setIcon(mainHalvoniLetterIcon(u"?"_s, QColor(0x80, 0x40, 0x90)));
    connect(d->actFind, &QAction::triggered, this,
            [this] { RunGuarded(this, u"Suchen"_s, [&] { tbFindClick(); }); });
}

void TfMainHalvoni::createMenus()
{
    d->fileMenu = menuBar()->addMenu(u"&Datei"_s);
    d->fileMenu->setObjectName(u"Datei1"_s);
    // The recent files are put in each time the menu opens, so they follow files opened or saved
    // since.
    connect(d->fileMenu, &QMenu::aboutToShow, this,
            [this] { RunGuarded(this, u"Datei"_s, [&] { Datei1Click(); }); });
    d->fileMenu->addAction(d->actNew);
    d->fileMenu->addAction(d->actOpen);
    d->fileMenu->addAction(d->actSave);
    d->fileMenu->addAction(d->actSaveAs);
    d->fileMenu->addAction(d->actClose);
    d->fileMenu->addSeparator();
    d->fileMenu->addAction(d->actProperties);
    d->fileMenu->addAction(d->actReload);
    d->fileMenu->addAction(d->actSetup);
    d->fileMenu->addSeparator();
    d->fileMenu->addAction(d->actExport);
    d->fileMenu->addAction(d->actPrint);
    // the recent files follow this separator, up to the next one
    d->historyAnchor = d->fileMenu->addSeparator();
    d->historyAnchor->setObjectName(u"HistoryAnchor"_s);
    d->fileMenu->addSeparator();
    d->fileMenu->addAction(d->actQuit);

    QMenu *edit = menuBar()->addMenu(u"&Bearbeiten"_s);
    edit->setObjectName(u"Bearbeiten1"_s);
    edit->addAction(d->actCut);
    edit->addAction(d->actCopy);
    edit->addAction(d->actPaste);
    edit->addAction(d->actDelete);
    edit->addAction(d->actSelectAll);
    edit->addSeparator();
    edit->addAction(d->actEditColumn);
    d->insertColumnsMenu = edit->addMenu(u"&Spalten einfügen"_s);
    d->insertColumnsMenu->setObjectName(u"Spalteneinfuegen1"_s);
    // The tag is the column kind that InsertColumnCommand takes. A kind without a caption gets no
    // item. An item here inserts at once, while the drop-down of the tool button only chooses the
    // kind.
    for (int tag = 1; tag <= 9; ++tag) {
        const QString caption = HalvoniCommands::ColumnMenuCaptionOfTag(tag);
        if (caption.isEmpty())
            continue;
        QAction *a = d->insertColumnsMenu->addAction(caption);
        a->setObjectName(u"Spalteeinfuegen"_s + QString::number(tag));
        connect(a, &QAction::triggered, this, [this, tag] {
            RunGuarded(this, u"Spalte einfügen"_s,
                       [&] { applyCommand(HalvoniCommands::InsertColumnCommand(d->grid, tag)); });
        });
    }
    edit->addAction(d->actResolvePeriod);
    edit->addAction(d->actReplaceYears);

    QMenu *format = menuBar()->addMenu(u"F&ormat"_s);
    format->setObjectName(u"Format1"_s);
    format->addAction(d->actFont);
    format->addAction(d->actBackground);
    format->addAction(d->actTextFormat);

    QMenu *view = menuBar()->addMenu(u"&Ansicht"_s);
    view->setObjectName(u"Ansicht1"_s);
    view->addAction(d->actRefresh);
    view->addSeparator();
    QMenu *views = view->addMenu(u"&Darstellung"_s);
    views->setObjectName(u"Darstellung1"_s);
    views->addAction(d->actOutlineView);
    views->addAction(d->actTableView);
    view->addAction(d->actShowFilter);
    view->addAction(d->actFixWindow);

    QMenu *help = menuBar()->addMenu(u"&Hilfe"_s);
    help->setObjectName(u"Hilfe1"_s);
    help->addAction(d->actHelp);
    help->addAction(d->actManual);
    help->addSeparator();
    help->addAction(d->actInfo);
}

void TfMainHalvoni::createToolBars()
{
    QToolBar *main = addToolBar(u"Symbolleiste"_s);
    main->setObjectName(u"ToolBar1"_s);
    main->setMovable(false);
    main->setIconSize(QSize(24, 24));
    main->addAction(d->actNew);
    main->addAction(d->actOpen);
    main->addAction(d->actSave);
    main->addSeparator();
    main->addAction(d->actPrintNow);
    main->addAction(d->actPreview);
    main->addAction(d->actExcel);
    main->addAction(d->actFind);
    main->addSeparator();
    main->addAction(d->actRefresh);
    main->addAction(d->actCurrency);
    main->addSeparator();
    main->addAction(d->actShowFilter);

    // a tool button with a drop-down menu (named pm + the button's name without tb)
    const auto dropDownButton = [&](const QString &name, const QString &hint,
                                    const std::function<void()> &click) {
        auto *button = new QToolButton(main);
        button->setObjectName(name);
        button->setToolTip(hint);
        // Splits the button in two: the arrow opens the menu, and only the main part runs click.
        button->setPopupMode(QToolButton::MenuButtonPopup);
        auto *menu = new QMenu(button);
        menu->setObjectName(u"pm"_s + name.mid(2));
        button->setMenu(menu);
        connect(button, &QToolButton::clicked, this,
                [this, hint, click] { RunGuarded(this, hint, [&] { click(); }); });
        main->addWidget(button);
        return button;
    };

    // the view button: its drop-down chooses a view, a click switches to the other one
    d->tbChangeOutline = dropDownButton(u"tbChangeOutline"_s, u"Ansicht umschalten"_s,
                                        [this] { tbChangeOutlineClick(); });
    d->tbChangeOutline->menu()->addAction(d->pmOutlineView);
    d->tbChangeOutline->menu()->addAction(d->pmTableView);
    main->addAction(d->actFixWindow);
    main->addSeparator();

    // "Spalte einfügen": the drop-down chooses the kind, a click inserts it
    d->tbAddColumn =
        dropDownButton(u"tbAddColumn"_s, u"Spalte einfügen"_s, [this] { tbAddColumnClick(); });
    QMenu *addDropDown = d->tbAddColumn->menu();
    addDropDown->addAction(u"Spalte einfügen:"_s)->setEnabled(false);
    // The group is exclusive, so checking one kind unchecks the one before.
    auto *kinds = new QActionGroup(addDropDown);
    for (int tag = 1; tag <= 9; ++tag) {
        // Kind 8 has its own caption in this drop-down; the others share the text of the edit
        // menu.
        const QString caption =
            tag == 8 ? u"Pla&nkosten"_s : HalvoniCommands::ColumnMenuCaptionOfTag(tag);
        QAction *a = addDropDown->addAction(caption);
        a->setObjectName(u"pmAddColumn"_s + QString::number(tag));
        a->setCheckable(true);
        a->setData(tag);
        kinds->addAction(a);
        // Choosing a kind does not insert anything. It is remembered for the next click on the
        // button, whose picture changes to match.
        connect(a, &QAction::triggered, this, [this, tag] {
            d->addColumnTag = tag;
            UpdateAddColumnButton();
        });
        d->addColumnItems.append(a);
    }
    main->addAction(d->actColEdit);
    main->addAction(d->actColDel);
    main->addAction(d->actColMoveLeft);
    main->addAction(d->actColMoveRight);
    main->addAction(d->actColOpen);
    main->addAction(d->actColClose);

    // the object names of the tool buttons, for the tests and the translation
    const QList<QPair<QAction *, QString>> names = {
        {d->actNew, u"tbNew"_s},
        {d->actOpen, u"tbLoad"_s},
        {d->actSave, u"tbSave"_s},
        {d->actRefresh, u"tbRequestData"_s},
        {d->actShowFilter, u"tbShowFilter"_s},
        {d->actFixWindow, u"tbFixWindow"_s},
        {d->actPrintNow, u"tbPrintButton"_s},
        {d->actPreview, u"tbPreviewButton"_s},
        {d->actCurrency, u"tbCurrencyButton"_s},
        {d->actExcel, u"tbExcelButton"_s},
        {d->actFind, u"tbFindButton"_s},
        {d->actColEdit, u"tbColEditButton"_s},
        {d->actColDel, u"tbColDelButton"_s},
        {d->actColMoveLeft, u"tbColMoveLeftButton"_s},
        {d->actColMoveRight, u"tbColMoveRightButton"_s},
        {d->actColOpen, u"tbColOpenButton"_s},
        {d->actColClose, u"tbColCloseButton"_s},
    };
    // Has to follow the addAction calls above, since the bar makes a button only when the action
    // is added. An action without a button in this bar is passed over.
    for (const auto &[action, name] : names)
        if (QWidget *button = main->widgetForAction(action))
            button->setObjectName(name);

    addToolBarBreak();
    QToolBar *format = addToolBar(u"Format"_s);
    format->setObjectName(u"ToolBar2"_s);
    format->setMovable(false);
    format->setIconSize(QSize(24, 24));
    format->addAction(d->actFont);
    format->addAction(d->actBackground);
    format->addSeparator();

    // row height and column width in millimetres: Enter, or leaving a changed field, applies
    const auto mmField = [&](const QString &name, const QString &caption, bool row) {
        auto *label = new QLabel(caption + u' ', format);
        label->setObjectName(u"lb"_s + name.mid(2));
        format->addWidget(label);
        auto *edit = new QLineEdit(format);
        edit->setObjectName(name);
        // The width is measured from a sample number in the window's font plus 14 pixels, so it
        // grows with the font.
        edit->setFixedWidth(fontMetrics().horizontalAdvance(u"0000,0"_s) + 14);
        edit->setAlignment(Qt::AlignRight);
        edit->setMaxLength(8);
        // Enter is followed by editingFinished, which then has nothing more to do
        connect(edit, &QLineEdit::returnPressed, this, [this, edit, row] {
            // QLineEdit sends returnPressed before editingFinished. The mark has to be set before
            // the text is applied, because a message box may take the focus and send
            // editingFinished in the middle of it.
            edit->setProperty("enterApplied", true);
            RunGuarded(this, u"Größe"_s, [&] { applySizeField(row); });
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, row] {
            // After Enter the text has been dealt with, so this signal only takes the mark away.
            // Without it the size would be applied twice, and an invalid text would bring its
            // message twice.
            if (edit->property("enterApplied").toBool()) {
                edit->setProperty("enterApplied", false);
                return;
            }
            // Only typing sets the modified flag, and setText clears it. Passing through the
            // field, or a value written by PersGridClick, therefore never changes the grid.
            if (edit->isModified())
                RunGuarded(this, u"Größe"_s, [&] { applySizeField(row); });
        });
        // New typing ends what the last Enter covered, so leaving the field afterwards applies the
        // new text.
        connect(edit, &QLineEdit::textEdited, edit,
                [edit] { edit->setProperty("enterApplied", false); });
        format->addWidget(edit);
        format->addWidget(new QLabel(u" mm  "_s, format));
        return edit;
    };
    d->edRowHeight = mmField(u"edRowHeight"_s, u"Zeilenhöhe"_s, true);
    d->edColWidth = mmField(u"edColWidth"_s, u"Spaltenbreite"_s, false);
    format->addSeparator();

    // the frame style and the eight frame buttons
    d->cbFrameWidth = new QComboBox(format);
    d->cbFrameWidth->setObjectName(u"cbFrameWidth"_s);
    d->cbFrameWidth->setToolTip(u"Rahmenart auswählen"_s);
    const QSize styleSize(44, 12);
    d->cbFrameWidth->setIconSize(styleSize);
    // Each entry shows a picture only; its index, 0 to 5, is the style that tbFrameClick hands on.
    for (int item = 0; item <= 5; ++item)
        d->cbFrameWidth->addItem(QIcon(HalvoniToolPictures::FrameStylePicture(item, styleSize)),
                                 QString(), QString::number(item));
    // No style is chosen at first, so tbFrameClick passes -1 until the user picks one.
    d->cbFrameWidth->setCurrentIndex(-1);
    format->addWidget(d->cbFrameWidth);
    const std::array<const char16_t *, HalvoniCommands::FrameSideCount> frameNames = {
        u"tbFrameTop",  u"tbFrameRight", u"tbFrameBottom", u"tbFrameLeft",
        u"tbFrameRect", u"tbFrameV",     u"tbFrameH",      u"tbFrameInside",
    };
    // The index is cast to TFrameSide on a click and is also used for FramePicture and the button
    // states, so the names above have to stay in the order of that enumeration.
    for (int side = 0; side < HalvoniCommands::FrameSideCount; ++side) {
        auto *button = new QToolButton(format);
        button->setObjectName(QString::fromUtf16(frameNames[side]));
        button->setToolTip(u"Feldrahmen setzen/löschen"_s);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        button->setIcon(HalvoniToolPictures::FramePicture(side, false));
        // A checkable button has already changed its state when clicked arrives, so down is the
        // new state and not the old one.
        connect(button, &QToolButton::clicked, this, [this, side](bool down) {
            RunGuarded(this, u"Feldrahmen"_s, [&] { tbFrameClick(side, down); });
        });
        format->addWidget(button);
        d->frameButtons[side] = button;
    }
}

void TfMainHalvoni::setTitle(const QString &FileName, bool ReadOnly)
{
    const int mandant = CurrentMandant();
    const TMandantenListItem *client = MandantenList().ItemOf(mandant);
    // A client number without an entry in the list leaves the name empty but keeps the blank:
    // client 3 and a new report give "Halvonistat - 3  - Report: unbenannt".
    setWindowTitle(u"Halvonistat - "_s + QString::number(mandant) + u' ' +
                   (client ? client->Bezeichnung : QString()) + u" - Report: "_s + FileName +
                   (ReadOnly ? u" [Schreibgeschützt]"_s : QString()));
}

void TfMainHalvoni::ShowFilter(bool Show)
{
    // The call that comes back finds the check equal to Show and only sets the frame, so the
    // recursion ends after one level.
    if (d->actShowFilter->isChecked() != Show)
        d->actShowFilter->setChecked(Show); // comes back here through toggled
    d->filterFrame->setVisible(Show);
    d->filterFrame->setEnabled(Show);
}

void TfMainHalvoni::UpdateCurrencyButton()
{
    d->actCurrency->setIcon(mainHalvoniCurrencyIcon(d->grid.Currency()));
}

void TfMainHalvoni::Recognition()
{
    // Brings the window back to the user, also from the minimized state. A maximized window is
    // shown maximized again, since showNormal would shrink it.
    if (isMaximized())
        showMaximized();
    else
        showNormal();
    if (QGuiApplication::platformName() != u"offscreen"_s) {
        raise();
        activateWindow();
    }
}

void TfMainHalvoni::closeEvent(QCloseEvent *event)
{
    // Starts with false, so a refused command, a cancelled question and an exception caught by
    // RunGuarded all keep the window open.
    bool goOn = false;
    RunGuarded(this, u"Beenden"_s, [&] {
        RunCommand(u"Beenden"_s, THalvoniCommandKind::Reads,
                   [&](const THalvoniCommand &) { goOn = CheckSave(); });
    });
    if (!goOn) {
        event->ignore();
        return;
    }
    event->accept();
    // Sent only once the close is accepted, so a listener never hears of a close that the user
    // called off.
    Q_EMIT Closed();
}

// ---- Report files ------------------------------------------------------------------------------

bool TfMainHalvoni::IsFileReadOnly(const QString &FileName)
{
    // access also fails for a file that does not exist. The second test keeps a new name from
    // counting as write-protected, which would make saving ask for another one.
    return ::access(QFile::encodeName(FileName).constData(), W_OK) != 0 &&
           QFileInfo::exists(FileName);
}

QString TfMainHalvoni::ReportSaveFailureText(const QString &FileName)
{
    const QFileInfo target(FileName);
    const QString dir = QDir::toNativeSeparators(target.absolutePath());
    QString reason;
    // The reasons are tested from the outside in, folder first and then file, and the first match
    // wins. In a write-protected folder the message therefore speaks of the folder, even when the
    // file is protected too.
    if (!QFileInfo(target.absolutePath()).isDir()) {
        reason = u"Der Ordner \""_s + dir + u"\" ist nicht vorhanden."_s;
    } else if (::access(QFile::encodeName(target.absolutePath()).constData(), W_OK) != 0) {
        // errno still belongs to the access call in the condition above; no other system call may
        // come between the two.
        reason =
            errno == EROFS
                ? u"Der Ordner \""_s + dir + u"\" liegt auf einem schreibgeschützten Datenträger."_s
                : u"Sie haben keine Schreibberechtigung für den Ordner \""_s + dir + u"\"."_s;
    } else if (target.exists() && IsFileReadOnly(FileName)) {
        reason = u"Die Datei ist schreibgeschützt."_s;
    } else {
        reason =
            u"Die Datei konnte nicht vollständig geschrieben werden (ist der Datenträger voll?)."_s;
    }
    return u"Der Bericht konnte nicht unter \""_s + QDir::toNativeSeparators(FileName) +
           u"\" gespeichert werden."_s + sLineBreak + reason + sLineBreak +
           u"Der Bericht ist weiterhin unter seinem bisherigen Namen geöffnet."_s;
}

bool TfMainHalvoni::CheckSave()
{
    // The answer tells whether the caller may throw the report away. It stays false when the
    // command is refused, when the user cancels, and when a save is given up in the file dialog.
    bool goOn = false;
    RunCommand(u"Speichern"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
        if (!d->grid.Changed()) {
            goOn = true;
            return;
        }
        switch (MessageDlg(u"Wollen Sie die geänderten Daten speichern?"_s, mtConfirmation,
                           mbYesNoCancel)) {
        case mrYes:
            // only a completed save lets the caller go on
            goOn = tbSaveClick();
            break;
        case mrNo:
            // The changes are given up here, so a second check on the way, such as the one when
            // the window closes, does not ask again.
            d->grid.SetChanged(false);
            goOn = true;
            break;
        default:
            break;
        }
    });
    return goOn;
}

bool TfMainHalvoni::RunCommand(const QString &Name, THalvoniCommandKind Kind,
                               const std::function<void(const THalvoniCommand &)> &Body)
{
    // an editing command changes the report inside one change of the grid, which the running
    // evaluation refuses; one that reads is refused as well (the report is half made then)
    std::optional<THalvoniGridChange> change;
    // The change lives until Body has returned or thrown, so everything Body writes lies inside
    // it. Calls may nest: tbNewClick opens an editing command and then runs CheckSave and
    // NewReport, which open their own. The answer false means Body never ran, so callers have to
    // preset the results they read afterwards.
    if (Kind == THalvoniCommandKind::Edits) {
        change.emplace(d->grid, Name);
        if (!*change)
            return false;
    } else if (d->grid.RefusedWhileEvaluating(Name)) {
        return false;
    }
    // A command that reads gets no write object. The pointer refers to the change in this call, so
    // the command must not be kept beyond Body.
    const THalvoniCommand command(Name, Kind, change ? &change->Write() : nullptr);
    Body(command);
    return true;
}

const THalvoniGridWrite &THalvoniCommand::Write() const
{
    // Write access comes with editing commands only. Asking a reading command for it is an error
    // in the program and goes to AssertFailed.
    if (!fWrite)
        Platform::AssertFailed("a command that reads writes the grid");
    return *fWrite;
}

void TfMainHalvoni::applyCommand(const HalvoniCommands::TCommandResult &Result)
{
    // Stale data always mean a changed report, but not the other way round: a new frame or width
    // changes the report and leaves the values valid. The flags are set before the message box
    // opens, so they hold while it waits.
    if (Result.DataStale)
        d->dataStale = true;
    if (Result.DataStale || Result.Changed)
        d->grid.SetChanged(true);
    if (Result.Beep)
        ::Beep();
    if (!Result.Message.isEmpty())
        MessageDlg(Result.Message, Result.MessageType, mbOK);
}

void TfMainHalvoni::PersGridClick()
{
    // Everything shown below comes from one state computed for the current selection; the method
    // changes no report data, so it can be called after any command.
    const HalvoniCommands::TClickState state =
        HalvoniCommands::ClickState(d->grid, d->grid.Selection());
    // a field being typed in keeps its text
    if (!d->edColWidth->hasFocus() || !d->edColWidth->isModified())
        d->edColWidth->setText(state.ColWidthMM);
    if (!d->edRowHeight->hasFocus() || !d->edRowHeight->isModified())
        d->edRowHeight->setText(state.RowHeightMM);
    for (int side = 0; side < HalvoniCommands::FrameSideCount; ++side) {
        QToolButton *button = d->frameButtons[side];
        const HalvoniCommands::TFrameButtonState &frame = state.FrameButtons[side];
        button->setChecked(frame.Down);
        // The picture is made anew only when the state differs. An unset property reads as false,
        // which matches the picture the button got when it was created.
        if (button->property("indeterminate").toBool() != frame.Indeterminate) {
            button->setProperty("indeterminate", frame.Indeterminate);
            button->setIcon(HalvoniToolPictures::FramePicture(side, frame.Indeterminate));
        }
    }
    if (!state.StatusText.isEmpty())
        statusBar()->showMessage(state.StatusText);
    d->actColOpen->setEnabled(state.LevelButtonsEnabled);
    d->actColClose->setEnabled(state.LevelButtonsEnabled);
}

void TfMainHalvoni::applySizeField(bool Row)
{
    QLineEdit *edit = Row ? d->edRowHeight : d->edColWidth;
    // Cleared before the command runs: a message box takes the focus away and sends
    // editingFinished, and a field still marked as modified would then be applied a second time.
    edit->setModified(false);
    const HalvoniCommands::TCommandResult result =
        Row ? HalvoniCommands::ApplyRowHeightText(d->grid, d->grid.Selection(), edit->text())
            : HalvoniCommands::ApplyColWidthText(d->grid, d->grid.Selection(), edit->text());
    applyCommand(result);
    // refused while the evaluation runs: the status line keeps saying why
    if (result.Refused)
        return;
    if (result.Refocus) {
        // still to be corrected: leaving the field checks it again
        edit->setModified(true);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    // As the modified flag is cleared, the field is written even while it has the focus, and shows
    // the size the grid really took.
    PersGridClick();
}

void TfMainHalvoni::tbFrameClick(int Side, bool Down)
{
    const int style = d->cbFrameWidth->currentIndex();
    // Style is -1 while nothing is chosen in the box; the command is called all the same and
    // decides what to do with it.
    const HalvoniCommands::TCommandResult result = HalvoniCommands::ApplyFrameButton(
        d->grid, d->grid.Selection(), static_cast<HalvoniCommands::TFrameSide>(Side), style, Down);
    applyCommand(result);
    if (result.Refused) {
        // the button as it was; the status line keeps saying why
        d->frameButtons[size_t(Side)]->setChecked(!Down);
        return;
    }
    // the buttons show the frames as they are now (also when nothing was set)
    PersGridClick();
}

void TfMainHalvoni::applyColumnMove(const HalvoniCommands::TCommandResult &Result)
{
    // The column was already moved when the caller built Result. What remains is to set the flags
    // and to follow the column: the grid's current cell is scrolled into view and the fields are
    // read again.
    applyCommand(Result);
    if (Result.Refused)
        return;
    d->gridView->ScrollToCell(d->grid.Col(), d->grid.Row());
    PersGridClick();
}

void TfMainHalvoni::tbAddColumnClick()
{
    const HalvoniCommands::TCommandResult result =
        HalvoniCommands::InsertColumnCommand(d->grid, d->addColumnTag);
    applyCommand(result);
    // The inserted column may have become the current one, so sizes and buttons are read again.
    // After a refusal the status line keeps its text.
    if (!result.Refused)
        PersGridClick();
}

void TfMainHalvoni::UpdateAddColumnButton()
{
    // the pictures are the worksheet's column symbols, by column-type code
    static const std::array<int, 10> kTypeOfTag = {-1, 0, 8, 2, 6, 4, 1, 9, 7, 10};
    for (QAction *item : std::as_const(d->addColumnItems)) {
        const int tag = item->data().toInt();
        // Position 0 of the table is a filler, so the tag can be used as the index: tag 2 gives
        // picture 8, tag 6 gives picture 1. A type without a picture in the grid's list leaves the
        // item without an icon.
        const int type = tag >= 1 && tag <= 9 ? kTypeOfTag[tag] : -1;
        if (type >= 0 && type < d->grid.ColumnImages.size())
            item->setIcon(QIcon(QPixmap::fromImage(d->grid.ColumnImages.at(type))));
        item->setChecked(tag == d->addColumnTag);
        // Follows setIcon above, since the button takes over the picture the item has just got.
        if (tag == d->addColumnTag) {
            d->tbAddColumn->menu()->setDefaultAction(item);
            d->tbAddColumn->setIcon(item->icon());
        }
    }
}

void TfMainHalvoni::OnMniChangeOutlineClick(bool Outline)
{
    // A true answer means the view was really switched, and only then is the report marked as
    // changed.
    if (HalvoniCommands::SetOutlineView(d->grid, Outline))
        d->grid.SetChanged(true);
    // a refused switch leaves the items checked as the view is
    UpdateOutlineButtons();
}

void TfMainHalvoni::tbChangeOutlineClick()
{
    OnMniChangeOutlineClick(!d->grid.ShowOutline());
}

void TfMainHalvoni::UpdateOutlineButtons()
{
    const HalvoniCommands::TOutlineButtons buttons = HalvoniCommands::OutlineButtons(d->grid);
    for (QAction *outline : {d->actOutlineView, d->pmOutlineView}) {
        // The tree view's items show their state twice, by the check and by bold type; the table's
        // items use the check alone.
        outline->setChecked(buttons.OutlineDefault);
        QFont font = outline->font();
        font.setBold(buttons.OutlineDefault);
        outline->setFont(font);
    }
    d->actTableView->setChecked(buttons.TableChecked);
    d->pmTableView->setChecked(buttons.TableChecked);
    d->tbChangeOutline->setIcon(buttons.ButtonImageItem == 0 ? d->pmOutlineView->icon()
                                                             : d->pmTableView->icon());
}

void TfMainHalvoni::tbColEditClick()
{
    RunCommand(u"Spalte bearbeiten"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &) {
        // Without a column object at the current position there is nothing to edit, and the user
        // only hears a beep.
        if (!d->grid.GetColObject(d->grid.Col())) {
            ::Beep();
            return;
        }
        d->gridView->EditColumn(d->grid.Col());
    });
}

void TfMainHalvoni::tbColDelClick()
{
    // The command receives the question as a function and calls it itself when it wants an answer.
    // Only Yes lets the columns go.
    applyCommand(HalvoniCommands::DeleteColumnsCommand(
        d->grid, d->grid.Selection(), [](const QString &Question) {
            return MessageDlg(Question, mtConfirmation, mbYesNo) == mrYes;
        }));
}

void TfMainHalvoni::Kopieren1Click()
{
    RunCommand(u"Kopieren"_s, THalvoniCommandKind::Reads,
               [&](const THalvoniCommand &) { d->grid.CopyColumnToClipboard(); });
}

void TfMainHalvoni::Einfuegen1Click()
{
    // the clearing and the paste are one change of the worksheet
    RunCommand(u"Einfügen"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &Command) {
        // When the preparation does not allow a paste, Changed is false and the clipboard is left
        // alone. applyCommand still runs, because the result may carry a message or a beep.
        const HalvoniCommands::TCommandResult result = HalvoniCommands::PrepareColumnPaste(d->grid);
        if (result.Changed)
            d->grid.PasteColumnFromClipboard(Command.Write());
        applyCommand(result);
    });
}

void TfMainHalvoni::PersGridDblClick(int ACol, int ARow)
{
    RunCommand(u"Doppelklick"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &) {
        using namespace HalvoniCommands;
        const bool pie = d->gridView->CursorKind() == hcShowPieH;
        // The decision is made from the grid, the pie cursor and the stale flag before anything
        // opens. The switch below only carries it out, so a new case belongs into DblClickDecision
        // first.
        const TDblClickDecision decision = DblClickDecision(d->grid, pie, d->dataStale);
        THalvoniChartNavigation navigation;
        // The moves capture the window and no locals, because the chart by groups stays open after
        // this method has returned. They go through the view, which can unfold a group on the way.
        navigation.GotoSumRow = [this](bool Forward) { return d->gridView->GotoSumRow(Forward); };
        navigation.GotoDataRow = [this](bool Forward) { return d->gridView->GotoDataRow(Forward); };
        switch (decision.Action) {
        case daBeep:
            ::Beep();
            break;
        case daChartByPeriods:
            ShowHalvoniPeriodChart(this, d->grid, navigation);
            break;
        case daChartByGroups:
            OpenHalvoniGroupChart(this, d->grid, navigation);
            break;
        case daEditCell:
            d->gridView->EditCell(decision.Col, decision.Row);
            break;
        case daToggleFold:
            if (decision.Expand)
                d->gridView->ExpandGroup(decision.Row);
            else
                d->gridView->CollapseGroup(decision.Row);
            break;
        case daDrillDown: {
            // The clicked cell gives the place of the window, its lower left corner in screen
            // coordinates, while the decision's column and row choose the data. For a cell out of
            // view the top left corner of the viewport is used.
            const QRect cell = d->gridView->CellRect(ACol, ARow);
            const QPoint at =
                d->gridView->viewport()->mapToGlobal(cell.isEmpty() ? QPoint() : cell.bottomLeft());
            ShowPwhisData(this, d->grid, decision.Col, decision.Row, at);
            break;
        }
        case daDrillDownRefused:
            MessageDlg(decision.Message, mtInformation, mbOK);
            break;
        }
    });
}

void TfMainHalvoni::Drucken1Click()
{
    RunCommand(u"Drucken"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
        // The options window can print by itself through this callback, which runs tbPrintClick
        // with a command of its own.
        ShowHalvoniPrintOptions(this, d->grid, [this] { tbPrintClick(); });
        // the print options may change the fixed lines and the view
        d->actFixWindow->setChecked(
            HalvoniCommands::ApplyFixWindow(d->grid, d->actFixWindow->isChecked()));
        UpdateOutlineButtons();
    });
}

void TfMainHalvoni::tbPrintClick()
{
    RunCommand(u"Drucken"_s, THalvoniCommandKind::Reads,
               [&](const THalvoniCommand &) { PrintHalvoniReport(d->grid); });
}

void TfMainHalvoni::tbPreviewClick()
{
    RunCommand(u"Seitenansicht"_s, THalvoniCommandKind::Reads,
               [&](const THalvoniCommand &) { ShowHalvoniPrintPreview(this, d->grid); });
}

void TfMainHalvoni::NewReport()
{
    RunCommand(u"Neu"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &Command) {
        // The temporary change lives to the end of this statement, so the write permission is
        // valid for the whole call and is given back right after it.
        d->filterFrame->ClearFilter(TFilterGridChange(d->filterGrid, Command.Name()).Write());
        d->filterGrid.FileName.clear();
        // The report file reads and writes the general filter the frame shows.
        d->grid.FilterDefinition = &d->filterGrid.WritableFilterDefs();

        // Painting is off while the columns are being removed, so the view does not draw a
        // half-emptied grid.
        d->grid.PaintingEnabled = false;
        d->grid.DeleteAll(Command.Write());
        d->grid.PaintingEnabled = true;
        if (d->grid.ColCount() > 1)
            d->grid.RefreshColumnHeader(Command.Write(), 1);

        d->grid.SetCurrency(Command.Write(), 0);
        // A new report carries the number of the running build. Loading compares this field with
        // kFirstFileIdWithNewSystemWageTypes.
        d->grid.FileId = THalvoniGrid::GetBuildNumber();
        d->grid.SetReportTitle(Command.Write(), u"Berichtstitel"_s);
        d->grid.SetReportDate(Command.Write(), Now());
        const QDate today = ToQDate(d->grid.ReportDate());
        // The period is the report date as year and month in one number: a date in March 2024
        // gives 2024 * 100 + 3 = 202403. The date therefore has to be set before it.
        d->grid.SetReportPeriod(Command.Write(), today.year() * 100 + today.month());
        d->grid.SetDurationBase(Command.Write(), 0);
        d->grid.SetFteBase(Command.Write(), 0);
        d->grid.SetSuppressNullValues(Command.Write(), false);
        d->grid.SetIgnoreNebenKst(Command.Write(), false);
        d->grid.SetPrintFilename(Command.Write(), true);
        d->grid.SetUseArbeitnehmerBstArk(Command.Write(), false);
        d->grid.FileName.clear();
        d->grid.SetPrinterOrientation(Command.Write(), 0);
        TakeHalvoniPrinterPage(d->grid);
        // Comes after the setters above, so that an untouched new report does not make CheckSave
        // ask.
        d->grid.SetChanged(false);

        d->actFixWindow->setChecked(false);
        setTitle(kUnnamed);
        d->currentFileName = kUnnamed;
        // Without this the next save would write the new report over the file of the one before.
        d->saveFileName.clear();
        UpdateCurrencyButton();
        UpdateOutlineButtons();
        PersGridClick();
    });
}

void TfMainHalvoni::ShowLoadError(const QString &FileName, const QString &ErrorText)
{
    // The report in hand is replaced by a new one: the program goes on.
    MessageDlg(u"Beim Laden der Berichtsdatei \n\""_s + FileName + u"\" (Dateiversion: "_s +
                   QString::number(d->grid.FileId) + u")\nist folgender Fehler aufgetreten:\n\n"_s +
                   ErrorText +
                   u"\n\nDiese Berichtsdatei ist anscheinend defekt und kann momentan nicht "
                   u"verarbeitet werden!\n\nEs wird ein neuer, leerer Bericht angelegt."_s,
               mtError, mbOK);
}

bool TfMainHalvoni::LoadReport(const QString &FileName)
{
    // the view is told once, when the report is in place (or the one before stays), before
    // the note on an old file
    bool loaded = false;
    RunCommand(u"Öffnen"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &Command) {
        // Tested before anything is replaced: with the file gone, the report in hand stays as it
        // is and only the entry among the recent files is dropped.
        if (!QFileInfo::exists(FileName)) {
            MessageDlg(u"Die Datei "_s + FileName + u" ist nicht vorhanden."_s, mtError, mbOK);
            RemoveHistoryFile(FileName);
            return;
        }
        const bool readOnly = IsFileReadOnly(FileName);
        // The names are set before the file is read. When reading fails, NewReport puts them back
        // to the unnamed state, here for an answer of false and in loadFromMenu for an exception.
        d->saveFileName = FileName;
        d->currentFileName = FileName;
        setTitle(FileName, readOnly);

        QFile file(FileName);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor on each way out of the block, also when LoadFromFile throws.
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        d->filterFrame->ClearFilter(TFilterGridChange(d->filterGrid, Command.Name()).Write());
        // Has to be set before LoadFromFile, which fills the filter definition this pointer leads
        // to.
        d->grid.FilterDefinition = &d->filterGrid.WritableFilterDefs();
        if (!file.open(QIODevice::ReadOnly) || !d->grid.LoadFromFile(Command.Write(), file)) {
            NewReport();
            return;
        }
        file.close();
        d->grid.FileName = FileName;
        // the printer takes the report's orientation, the report the printer's paper
        TakeHalvoniPrinterPage(d->grid);
        // the frame shows the cells the file brought
        d->filterFrame->RebuildGrid(TFilterGridChange(d->filterGrid, Command.Name()).Write());
        AddHistoryFile(FileName);
        d->actFixWindow->setChecked(d->grid.FixWindow());
        UpdateCurrencyButton();
        // Starts at column 1, as column 0 is no report column.
        for (int c = 1; c < d->grid.ColCount(); ++c)
            d->grid.RefreshColumnHeader(Command.Write(), c);
        // A loaded report counts as stale until a run has completed; the currency switch, for one,
        // refuses until then.
        d->dataStale = true;
        loaded = true;
    });
    if (!loaded)
        return false;
    UpdateOutlineButtons();
    PersGridClick();

    // A file with number 93 brings the note, one with 94 does not. It comes last, so the user
    // already sees the report it speaks of.
    if (d->grid.FileId < kFirstFileIdWithNewSystemWageTypes) {
        MessageDlg(
            u"Sie haben eine Reportdatei geöffnet, die mit einem Programmstand kleiner Release "
            u"2.60 erstellt wurde.\r\n\r\nDa der Nummernkreis für die Systemlohnarten seit der "
            u"letzten Bearbeitung dieses Reports geändert wurde,\r\nmüssten Sie bitte folgende "
            u"Prüfungen und dann ggfs. Anpassungen in Ihrem Report vornehmen:\r\n\r\n1. "
            u"Allgemeiner Filter\r\nPrüfen Sie, ob Sie einen Filter auf das Feld "
            u"\"LOHNARTENNUMMER\" definiert haben,\r\ndie auf Systemlohnartennummern "
            u"referenzieren.\r\n=> Wenn ja, so müssen Sie die dort hinterlegten "
            u"Systemlohnartennummern anpassen!\r\n\r\n2. Gruppenspalten\r\nPrüfen Sie, ob Sie in "
            u"Gruppenspalten mit dem Datenfeld \"LOHNARTENNUMMER\" Untergruppen definiert haben, "
            u"\r\ndie auf Systemlohnartennummern referenzieren.\r\n=> Wenn ja, so müssen Sie die "
            u"dort hinterlegten Systemlohnartennummern anpassen!\r\n\r\n3. "
            u"Periodenspalten\r\nPrüfen Sie, ob Sie in Periodenspalten Wertefilter auf das Feld "
            u"\"LOHNARTENNUMMER\" definiert haben, \r\ndie auf Systemlohnartennummern "
            u"referenzieren.\r\n=> Wenn ja, so müssen Sie die dort hinterlegten "
            u"Systemlohnartennummern anpassen!"_s,
            mtWarning, mbOK);
    }
    return true;
}

void TfMainHalvoni::loadFromMenu(const QString &FileName)
{
    bool loaded = false;
    try {
        // Three outcomes meet here: loaded, not loaded with the cause already handled in
        // LoadReport, or an exception, which is logged, shown and followed by a new report.
        loaded = LoadReport(FileName);
    } catch (const std::exception &e) {
        const QString text = ExceptionText(e);
        TraceMsg(tkError, 0, u"TfMainHalvoni.LoadReport("_s + FileName + u"): "_s + text);
        // Has to come before NewReport: the message names the file's version from the grid's
        // FileId, which NewReport overwrites with the current build number.
        ShowLoadError(FileName, text);
        NewReport();
        loaded = false;
    }
    // After a load that did not succeed the save action is disabled; starting a new report enables
    // it again.
    d->actSave->setEnabled(loaded);
}

void TfMainHalvoni::tbNewClick()
{
    RunCommand(u"Neu"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &Command) {
        // The question comes before NewReport, which empties grid and filter without asking.
        if (!CheckSave())
            return;
        NewReport();
        UpdateCurrencyButton();
        d->actSave->setEnabled(true);
        // Giving up the wizard leaves the blank report in place; the one before is not brought
        // back.
        if (!ExecuteNewReportWizard(d->grid, &d->filterGrid, this))
            return;
        // the frame shows the filter the wizard made
        d->filterFrame->RebuildGrid(TFilterGridChange(d->filterGrid, Command.Name()).Write());
        ShowFilter(true);
    });
}

void TfMainHalvoni::Eigenschaften1Click()
{
    RunCommand(u"Eigenschaften"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &) {
        if (EditReportProperties(d->grid, this))
            d->grid.SetChanged(true);
    });
}

void TfMainHalvoni::tbLoadClick()
{
    RunCommand(u"Öffnen"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &) {
        if (!CheckSave())
            return;
        TFileDialogRequest request;
        request.title = u"Datei öffnen..."_s;
        request.filter = u"Halvonistat Dateien|*.HVD"_s;
        request.defaultExt = u"HVD"_s;
        request.initialDir = GetHKLocalText(d->section, u"__Path"_s, QString());
        request.fileName = d->saveFileName;
        const QString chosen = PromptOpenFileName(request);
        // An empty name means the dialog was cancelled. The report in hand then stays open.
        if (chosen.isEmpty())
            return;
        loadFromMenu(chosen);
    });
}

void TfMainHalvoni::HistoryItemClick(const QString &FileName)
{
    RunCommand(u"Öffnen"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &) {
        if (!CheckSave())
            return;
        loadFromMenu(FileName);
    });
}

bool TfMainHalvoni::writeReport(const QString &FileName)
{
    // the previous file becomes the backup "<file>.BAK" without the name ever standing empty
    Platform::TReplaceOptions keep;
    keep.KeepBackup = true;
    // Remembered because writing may change the flag. After a failure the report has to count as
    // it did before, or a later close would not ask about changes that never reached the disk.
    const bool changed = d->grid.Changed();
    try {
        // The report is written through the device that ReplaceFile supplies, never straight into
        // the target, so a failure half-way leaves the old file whole.
        Platform::ReplaceFile(
            FileName, [&](QIODevice &device) { d->grid.SaveToFile(device); }, keep);
    } catch (...) {
        d->grid.SetChanged(changed);
        throw;
    }
    // Reached only after the file was replaced. Failures leave this method as exceptions, so it
    // never answers false.
    d->grid.FileName = FileName;
    d->grid.SetChanged(false);
    return true;
}

bool TfMainHalvoni::tbSaveClick()
{
    return saveReport(false);
}

void TfMainHalvoni::Speichernunter1Click()
{
    saveReport(true);
}

bool TfMainHalvoni::saveReport(bool AskName)
{
    // a report half evaluated is no report to keep
    bool saved = false;
    // If the command is refused, Body does not run and the answer stays false, which CheckSave
    // takes as "do not go on".
    RunCommand(AskName ? u"Speichern unter"_s : u"Speichern"_s, THalvoniCommandKind::Reads,
               [&](const THalvoniCommand &Command) { saved = saveReport(Command, AskName); });
    return saved;
}

// Takes the command only as proof that the caller is inside RunCommand. It answers false when the
// user cancels the file dialog and throws when writing fails.
bool TfMainHalvoni::saveReport(const THalvoniCommand &, bool AskName)
{
    repaint();
    TFileDialogRequest request;
    request.title = u"Datei speichern unter..."_s;
    request.filter = u"Halvonistat Dateien|*.HVD"_s;
    request.defaultExt = u"HVD"_s;
    request.initialDir = GetHKLocalText(d->section, u"__Path"_s, QString());
    QString fileName = d->saveFileName;
    // A plain save asks for a name too when the report has none yet or its file is
    // write-protected; the old name is then offered as a start.
    if (AskName || fileName.isEmpty() || IsFileReadOnly(fileName)) {
        request.fileName = fileName;
        fileName = PromptSaveFileName(request);
        if (fileName.isEmpty())
            return false;
        // Only a name without any suffix gets one: "Kosten" becomes "Kosten.HVD", while
        // "Kosten.2024" is kept, since "2024" counts as its suffix.
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += u".HVD"_s;
    }
    // the window keeps the report's name until the new file is really written
    try {
        writeReport(fileName);
    } catch (const Exception &e) {
        TraceMsg(tkError, 0, u"TfMainHalvoni.saveReport("_s + fileName + u"): "_s + e.Message());
        // The log gets the technical text, the user a reason in plain words, worked out from the
        // state of folder and file after the failure. The new exception goes up to the guard
        // around the command.
        throw EInOutError(ReportSaveFailureText(fileName));
    }
    // From here on the file is complete, so title, names and the list of recent files may change
    // together.
    d->saveFileName = fileName;
    d->currentFileName = fileName;
    setTitle(fileName);
    AddHistoryFile(fileName);
    return true;
}

void TfMainHalvoni::Datei1Click()
{
    TUserListItem *user = CurrentUser();
    // Without a current user, or without the right to start the program for the current client,
    // the recent files are taken out of the menu. The test runs at each opening, so a change of
    // user or client shows at once.
    const bool mayStart =
        user && user->CheckRight(CurrentMandant(), MorvekAppCode(varPW), 0, 92).Contains(berStart);
    if (mayStart)
        FillHistoryMenu(d->historyAnchor, [this](const QString &fileName) {
            RunGuarded(this, u"Öffnen"_s, [&] { HistoryItemClick(fileName); });
        });
    else
        ClearHistoryMenu(d->historyAnchor);
}

// ---- Data --------------------------------------------------------------------------------------

void TfMainHalvoni::loadMasterData()
{
    // The splash lives as long as this method; its destructor also removes it when loading throws.
    TMainHalvoniStatusSplash splash(this);
    LoadMasterData([&splash](const QString &text) { splash.SetStatus(text); });
}

void TfMainHalvoni::Stammdatenneueinlesen1Click()
{
    RunCommand(u"Stammdaten neu einlesen"_s, THalvoniCommandKind::Reads,
               [&](const THalvoniCommand &) {
                   loadMasterData();
                   // The employee data are not read again here. Clearing the mark makes the next
                   // data refresh load them before its run.
                   SetEmployeeDataLoaded(false);
               });
}

void TfMainHalvoni::tbRequestDataClick()
{
    // a run asked for while one works: its own progress window stops it
    RunCommand(u"Daten aktualisieren"_s, THalvoniCommandKind::Edits, [&](const THalvoniCommand &) {
        repaint();
        // Kept for a refused run, which has to leave the status line as it found it. The flag
        // below tells whether anything was written in between.
        const QString before = statusBar()->currentMessage();
        bool said = false;
        // The lambda refers to said by reference. said is declared before host and therefore
        // outlives it, also while host closes in its destructor.
        TMainHalvoniRunHost host(d->grid, [this, &said](const QString &text) {
            said = true;
            statusBar()->showMessage(text.trimmed());
        });
        // Employee data are read once and then kept. A run after a program start, or after the
        // master data were read again, loads them first and shows the texts in the same progress
        // display.
        if (!EmployeeDataLoaded()) {
            SetEmployeeDataLoaded(true);
            LoadEmployeeMasterData([&host](const QString &text) { host.SetStatus(text); });
        }

        THalvoniRunSource source;
        source.Database = &d->db;
        source.DatasourceName = CurrentDatasourceName();
        source.Kind = CurrentDatasourceType();
        // The run gets the field names of the general filter as the filter frame holds them at
        // this moment.
        source.FilterFields = d->filterGrid.FieldNames();
        const THalvoniRunResult result = RunHalvoniRequest(d->grid, source, host);
        // Closes the progress window before a message box opens, as it is modal and would stand in
        // front of it.
        host.Close();
        if (!result.Message.isEmpty())
            MessageDlg(result.Message, mtError, mbOK);
        if (result.Outcome == THalvoniRunOutcome::Refused) {
            // nothing ran: the status line says what it said before
            if (said)
                statusBar()->showMessage(before);
            return;
        }
        if (result.Outcome == THalvoniRunOutcome::Failed) {
            // the data shown before stay, as what they are
            d->dataStale = true;
            statusBar()->showMessage(result.StatusText);
            return;
        }
        // the lines are new: sizes, frames and level buttons of the current cell
        PersGridClick();
        // Has to follow PersGridClick, which may write a status text of its own for the current
        // cell.
        statusBar()->showMessage(result.StatusText);
        // An outcome other than Completed leaves the flag as it was, so a run that was broken off
        // never makes stale data look current.
        if (result.Outcome == THalvoniRunOutcome::Completed)
            d->dataStale = false;
    });
}

void TfMainHalvoni::tbCurrencyClick()
{
    RunCommand(
        u"Berichtswährung umschalten"_s, THalvoniCommandKind::Edits,
        [&](const THalvoniCommand &Command) {
            if (d->dataStale) {
                MessageDlg(
                    u"Die Funktion kann momentan nicht aufgerufen werden, \r\nda der Report nicht "
                    u"auf aktuellen Daten beruht.\r\nBitte aktualisieren Sie die Daten."_s,
                    mtError, mbOK);
                return;
            }
            // Switches between 0 and 1. The currency has to be set before UpdateGridData, so that
            // the cells are brought up to date with the new one.
            d->grid.SetCurrency(Command.Write(), d->grid.Currency() == 0 ? 1 : 0);
            UpdateCurrencyButton();
            d->grid.UpdateGridData(Command.Write(), false);
        });
}

void TfMainHalvoni::Export1Click()
{
    RunCommand(u"Export"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
        TFileDialogRequest request;
        request.title = u"Datenexport..."_s;
        request.filter = u"Trennzeichen getrennt (*.CSV) für z.B. Excel|*.CSV"_s;
        request.defaultExt = u"CSV"_s;
        // The proposed name comes from the report's file, or from currentFileName while there is
        // none, so a new report proposes "unbenannt". completeBaseName drops the last suffix only:
        // "Kosten.2024.HVD" gives "Kosten.2024".
        const QFileInfo report(d->grid.FileName.isEmpty() ? d->currentFileName : d->grid.FileName);
        request.fileName = report.completeBaseName();
        request.initialDir = d->grid.FileName.isEmpty()
                                 ? GetHKLocalText(d->section, u"__Path"_s, QString())
                                 : report.absolutePath();
        QString fileName = PromptSaveFileName(request);
        if (fileName.isEmpty())
            return;
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += u".CSV"_s;
        // Tested after the suffix was added, so that the question is about the file that will
        // really be written.
        if (QFileInfo::exists(fileName) &&
            MessageDlg(u"Die Datei "_s + fileName + u" existiert. Soll Sie überschrieben werden?"_s,
                       mtConfirmation, mbYesNo) != mrYes)
            return;
        HalvoniExportToCsv(d->grid, fileName);
        statusBar()->showMessage(u"Exportiert nach %1"_s.arg(QDir::toNativeSeparators(fileName)));
    });
}

// ---- Program -----------------------------------------------------------------------------------

void TfMainHalvoni::Programmeinstellungen1Click()
{
    RunCommand(
        u"Programmeinstellungen"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
            // The note about a restart appears only when StartSetupUtility answers true.
            if (StartSetupUtility(true))
                MessageDlg(
                    u"Wenn Sie im Setup Änderungen vorgenommen haben, so werden diese erst bei "
                    u"einem Neustart des Programms aktiv! Sie sollten in diesem Fall das Programm "
                    u"jetzt beenden."_s,
                    mtInformation, mbOK);
        });
}

void TfMainHalvoni::Inhalt1Click()
{
    RunCommand(u"Hilfe"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
        // the help: the program's help file where there is one, else its manual
        const QString folder = GetProgramFolder();
        QString file = FindFileCaseInsensitive(folder, u"Halvoni.hlp"_s);
        // The manual is the second choice for the help command, looked up in the same folder and
        // without regard to upper and lower case. Only when both are absent does the user get an
        // error.
        if (file.isEmpty())
            file = FindFileCaseInsensitive(folder, u"Halvoni.pdf"_s);
        if (file.isEmpty()) {
            MessageDlg(u"Die Hilfedatei "_s + folder + u"Halvoni.pdf ist nicht vorhanden."_s,
                       mtError, mbOK);
            return;
        }
        if (!mainHalvoniOpenDocument(file))
            MessageDlg(u"Die Hilfedatei "_s + file + u" kann nicht geöffnet werden."_s, mtError,
                       mbOK);
    });
}

void TfMainHalvoni::Handbuch1Click()
{
    RunCommand(u"Handbuch"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
        const QString folder = GetProgramFolder();
        const QString file = FindFileCaseInsensitive(folder, u"Halvoni.pdf"_s);
        if (file.isEmpty()) {
            MessageDlg(u"Das Handbuch "_s + folder + u"Halvoni.pdf ist nicht vorhanden."_s, mtError,
                       mbOK);
            return;
        }
        // Opening goes through mainHalvoniOpenDocument, so an opener set with SetDocumentOpener
        // applies to the manual as well.
        if (!mainHalvoniOpenDocument(file))
            MessageDlg(u"Das Handbuch "_s + file + u" kann nicht geöffnet werden."_s, mtError,
                       mbOK);
    });
}

void TfMainHalvoni::Info1Click()
{
    RunCommand(u"Info"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
        TfAboutHalvoni about(this);
        const int mandant = CurrentMandant();
        const TMandantenListItem *client = MandantenList().ItemOf(mandant);
        about.AddItem(u"Server Pfad"_s, QString(), ServerDirectory());
        // A client number without an entry in the list shows the number alone.
        about.AddItem(u"Mandant"_s, QString(),
                      QString::number(mandant) + u' ' + (client ? client->Bezeichnung : QString()));
        about.AddItem(u"DataSourceName"_s, QString(), CurrentDatasourceName());
        about.AddItem(u"ODBC-Driver"_s, QString(), GetDSNDriver(CurrentDatasourceName()));
        about.exec();
    });
}

void TfMainHalvoni::tbFindClick()
{
    RunCommand(u"Suchen"_s, THalvoniCommandKind::Reads, [&](const THalvoniCommand &) {
        // the fixed panes are given up while searching (the button's look)
        d->actFixWindow->setChecked(false);
        // Made once and then kept, so the last text and direction are still there when the user
        // opens it again. The window owns it as its parent.
        if (!d->findDialog)
            d->findDialog =
                new TMainHalvoniFindDialog(this, [this](const QString &text, int direction) {
                    // The focus goes to the worksheet before each search, so the found cell is the
                    // one the keyboard works on, although the dialog stays open.
                    d->gridView->setFocus();
                    return d->gridView->Find(text, direction);
                });
        d->findDialog->show();
        if (QGuiApplication::platformName() != u"offscreen"_s)
            d->findDialog->raise();
    });
}

void TfMainHalvoni::SetCommandLine(const QStringList &Arguments)
{
    // Read when the worksheet is exported, where the arguments decide between the native file and
    // the desktop's spreadsheet program. A later call therefore affects the next export.
    d->commandLine = Arguments;
}

void TfMainHalvoni::tbExcelClick()
{
    RunCommand(u"Tabelle nach Excel exportieren"_s, THalvoniCommandKind::Reads,
               [&](const THalvoniCommand &) {
                   repaint();
                   QString written;
                   // Both branches answer the path of the written file, or an empty text when
                   // nothing was kept; the status line below depends on that.
                   if (HalvoniNoExcel(d->commandLine)) {
                       // the native file, saved where the user says
                       THalvoniSpreadsheetExport how;
                       how.Arguments = d->commandLine;
                       how.ProgramDir = QCoreApplication::applicationDirPath();
                       written = HalvoniExportToSpreadsheet(d->grid, how);
                   } else {
                       // the worksheet "Halvonistat" in a new workbook, handed to the desktop's
                       // spreadsheet program (or kept where the user says when there is none)
                       TWorkbook book;
                       FillHalvoniWorksheet(d->grid, book.AddSheet(u"Halvonistat"_s));
                       written = ShowWorkbook(book, u"Halvonistat"_s);
                   }
                   // the status line tells where this export went, not where an earlier one did
                   if (written.isEmpty())
                       statusBar()->clearMessage();
                   else
                       statusBar()->showMessage(
                           u"Exportiert nach %1"_s.arg(QDir::toNativeSeparators(written)));
               });
}
