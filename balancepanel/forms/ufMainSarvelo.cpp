#include "balancepanel/forms/ufMainSarvelo.h"

#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceFormatCommands.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "foundation/forms/uWindowsGui.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/ProgressSink.h"
#include "ui/DatabaseWaitDisplay.h"
#include "ui/uOOCalc.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double ZoomStep = 1.1;

// The wait cursor while a long command of the window (a calculation, an expansion) runs;
// its messages afterwards show the normal cursor.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// A new report's data rows and columns hold their sizes at 0 mm: they get the sizes a new
// sheet shows. Its first row is the heading row; it and the caption column repeat on every
// printed strip and page.
void setUpNewReport(TBalanceGrid &grid)
{
    // part of starting the report: no undo step of its own, and the report stays unchanged
    const TBalanceChangeScope change(grid, u"Neu");
    if (!change)
        return;
    change.KeepChanged();
    for (int c = 1; c < grid.ColCount(); ++c)
        if (grid.GetColWidthMM(c) <= 0)
            grid.SetColWidthMM(c, c == 1 ? 70 : 32);
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.GetRowHeightMM(r) <= 0)
            grid.SetRowHeightMM(r, 6);
    TRowObject *heading = grid.GetRowObject(1);
    if (heading)
        heading->SetPanelType(BalanceRowDefs::ptColHeader);
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        if (heading)
            s.HeaderLines = 1;
        if (grid.ColCount() > 1)
            s.LeftMarginLines = 1;
    });
}

// What the status line says after a run the user stopped.
QString calculationStoppedText(bool NotCurrent)
{
    return NotCurrent ? u"Die Berechnung wurde abgebrochen: Die Werte sind nicht aktuell."_s
                      : u"Die Berechnung wurde abgebrochen."_s;
}

} // namespace

QString BalanceReportFilter()
{
    return u"Bilanzberichte (*%1)|*%1|Alle Dateien (*.*)|*.*"_s.arg(
        QString::fromUtf16(BalanceReportExtension));
}

TfMainSarvelo::TfMainSarvelo(QWidget *parent)
    : QMainWindow(parent), fGrid(std::make_unique<TBalanceGrid>())
{
    setObjectName(u"TfMainSarvelo"_s);
    fGrid->SetMayEdit(true);
    fView = new TBalanceGridView(fGrid.get(), this);
    fView->setObjectName(u"BalanceGrid"_s);
    setCentralWidget(fView);
    // the window owns the grid, so the grid's pointer to its host owns nothing
    fGrid->SetHost(std::shared_ptr<IBalanceGridHost>(std::shared_ptr<IBalanceGridHost>(), this));
    // the view's gestures: the in-place editor (Return, F2, a key typed, a double click on a
    // data cell), the row and column settings by double clicks on the marker or heading cell
    // (and the menu) through the grid, whose editors are this window's dialogs, the folding
    connect(fView, &TBalanceGridView::CellEditRequested, this, [this](int ACol, int ARow) {
        RunCommand(u"Zelle bearbeiten"_s, [&] {
            if (MayEditOrSay(u"Zelle bearbeiten"_s))
                fGrid->EditCell(ACol, ARow);
        });
    });
    connect(fView, &TBalanceGridView::CellTyped, this,
            [this](int ACol, int ARow, const QString &Typed) {
                RunCommand(u"Zelle bearbeiten"_s, [&] {
                    if (MayEditOrSay(u"Zelle bearbeiten"_s))
                        fGrid->EditCell(ACol, ARow, Typed);
                });
            });
    // a double click on a data cell edits it in place, as on a heading or a marker
    connect(fView, &TBalanceGridView::CellDoubleClicked, this,
            [this] { RunGuarded(this, u"Doppelklick"_s, [&] { fView->EditCurrentCell(); }); });
    connect(fView, &TBalanceGridView::StatusMessage, this,
            [this](const QString &Text) { statusBar()->showMessage(Text); });
    connect(fView, &TBalanceGridView::RowEditRequested, this,
            [this](int ARow) { RunCommand(u"Zeile bearbeiten"_s, [&] { EditRowAt(ARow); }); });
    connect(fView, &TBalanceGridView::ColumnEditRequested, this,
            [this](int ACol) { RunCommand(u"Spalte bearbeiten"_s, [&] { EditColumnAt(ACol); }); });
    connect(fGrid.get(), &TBalanceGrid::OnUndoStateChanged, this, [this] { UpdateActions(); });
    // the commands follow the grid's running state, whoever started the calculation
    connect(fGrid.get(), &TBalanceGrid::OnCalculatingChanged, this, [this] { UpdateActions(); });
    connect(fView, &TBalanceGridView::FoldClicked, this, [this](int ARow) {
        RunCommand(u"Summe auf-/zuklappen"_s, [&] { ToggleFoldAt(ARow); });
    });
    connect(fView, &TBalanceGridView::ZoomChanged, this, [this](double zoom) {
        statusBar()->showMessage(u"Zoom %1 %"_s.arg(qRound(zoom * 100)));
    });
    CreateMenus();
    resize(1100, 700);
    fGrid->NewReport();
    setUpNewReport(*fGrid);
    UpdateCaption();
    UpdateActions();
}

TfMainSarvelo::~TfMainSarvelo()
{
    // the view and its editor go first: they refer to the grid
    delete fView;
    fView = nullptr;
}

QAction *TfMainSarvelo::AddAction(QMenu *menu, const QString &name, const QString &text,
                                  const QKeySequence &key, void (TfMainSarvelo::*slot)())
{
    auto *action = menu->addAction(text);
    action->setObjectName(name);
    if (!key.isEmpty())
        action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, slot, text] {
        RunCommand(QString(text).remove(u'&'), [&] { (this->*slot)(); });
    });
    return action;
}

void TfMainSarvelo::RunCommand(const QString &Name, const std::function<void()> &Command)
{
    // each command is an undo step of its own, however soon it follows one of its kind
    const TBalanceUndoStep undo(*fGrid);
    RunGuarded(this, Name, Command);
}

void TfMainSarvelo::CreateMenus()
{
    QMenu *mFile = menuBar()->addMenu(u"&Datei"_s);
    mFile->setObjectName(u"mDatei"_s);
    AddAction(mFile, u"acNew"_s, u"&Neu"_s, QKeySequence::New, &TfMainSarvelo::FileNew);
    AddAction(mFile, u"acOpen"_s, u"Ö&ffnen..."_s, QKeySequence::Open, &TfMainSarvelo::OpenAsked);
    acSave = AddAction(mFile, u"acSave"_s, u"&Speichern"_s, QKeySequence::Save,
                       &TfMainSarvelo::SaveClicked);
    AddAction(mFile, u"acSaveAs"_s, u"Speichern &unter..."_s, QKeySequence(u"Ctrl+Shift+S"_s),
              &TfMainSarvelo::SaveAsAsked);
    mFile->addSeparator();
    mRecent = mFile->addMenu(u"&Zuletzt geöffnet"_s);
    mRecent->setObjectName(u"mRecent"_s);
    fRecentAnchor = mRecent->addSeparator();
    connect(mRecent, &QMenu::aboutToShow, this, &TfMainSarvelo::FillRecentFiles);
    mFile->addSeparator();
    AddAction(mFile, u"acPrintPreview"_s, u"Seiten&ansicht..."_s, QKeySequence(),
              &TfMainSarvelo::PrintPreview);
    AddAction(mFile, u"acPrint"_s, u"&Drucken..."_s, QKeySequence::Print,
              &TfMainSarvelo::PrintAsked);
    AddAction(mFile, u"acPrintOptions"_s, u"Druck&optionen..."_s, QKeySequence(),
              &TfMainSarvelo::PrintOptions);
    AddAction(mFile, u"acExport"_s, u"&Exportieren als Text..."_s, QKeySequence(),
              &TfMainSarvelo::ExportAsked);
    AddAction(mFile, u"acExcel"_s, u"Nach E&xcel übertragen"_s, QKeySequence(),
              &TfMainSarvelo::TransferToExcel);
    mFile->addSeparator();
    AddAction(mFile, u"acExit"_s, u"&Beenden"_s, QKeySequence(u"Ctrl+Q"_s),
              &TfMainSarvelo::CloseClicked);

    QMenu *mEdit = menuBar()->addMenu(u"&Bearbeiten"_s);
    mEdit->setObjectName(u"mBearbeiten"_s);
    acUndo =
        AddAction(mEdit, u"acUndo"_s, u"&Rückgängig"_s, QKeySequence::Undo, &TfMainSarvelo::Undo);
    acRedo = AddAction(mEdit, u"acRedo"_s, u"&Wiederherstellen"_s, QKeySequence(u"Ctrl+Y"_s),
                       &TfMainSarvelo::Redo);

    QMenu *mView = menuBar()->addMenu(u"&Ansicht"_s);
    mView->setObjectName(u"mAnsicht"_s);
    AddAction(mView, u"acZoomIn"_s, u"&Vergrößern"_s, QKeySequence(u"Ctrl++"_s),
              &TfMainSarvelo::ZoomIn);
    AddAction(mView, u"acZoomOut"_s, u"Ver&kleinern"_s, QKeySequence(u"Ctrl+-"_s),
              &TfMainSarvelo::ZoomOut);
    AddAction(mView, u"acZoomReset"_s, u"&Originalgröße"_s, QKeySequence(u"Ctrl+0"_s),
              &TfMainSarvelo::ZoomReset);

    QMenu *mReport = menuBar()->addMenu(u"Be&richt"_s);
    mReport->setObjectName(u"mBericht"_s);
    AddAction(mReport, u"acRecalculate"_s, u"&Neu berechnen"_s, QKeySequence(u"F9"_s),
              &TfMainSarvelo::Recalculate);
    mReport->addSeparator();
    AddAction(mReport, u"acEditRow"_s, u"Zeile &bearbeiten..."_s, QKeySequence(),
              &TfMainSarvelo::EditCurrentRow);
    AddAction(mReport, u"acEditColumn"_s, u"&Spalte bearbeiten..."_s, QKeySequence(),
              &TfMainSarvelo::EditCurrentColumn);
    CreateRowMenus(mEdit, mReport);
    CreateRowToolMenus(mEdit);
    CreateInsertMenus(mReport);
    CreateSettingsCommands(mReport);
    // the "Format" menu before the report's, with its tool bar
    auto *format = new TBalanceFormatCommands(this, *fGrid, fView);
    format->OnChanged = [this] { UpdateActions(); };
    format->MayEdit = [this](const QString &Command) { return MayEditOrSay(Command); };
    format->Install(mReport->menuAction());
    WatchGreyedCommands();
}

void TfMainSarvelo::ShowClient(const QString &Text)
{
    auto *label = findChild<QLabel *>(u"lbMandant"_s);
    if (!label) {
        label = new QLabel(statusBar());
        label->setObjectName(u"lbMandant"_s);
        statusBar()->addPermanentWidget(label);
    }
    label->setText(Text);
}

void TfMainSarvelo::CloseClicked()
{
    close();
}

void TfMainSarvelo::UpdateCaption()
{
    const QString name =
        fGrid->FileName.isEmpty() ? u"Unbenannt"_s : QFileInfo(fGrid->FileName).fileName();
    setWindowTitle(u"Sarvelo - %1"_s.arg(name));
}

void TfMainSarvelo::UpdateActions()
{
    if (acUndo)
        acUndo->setEnabled(fGrid->CanUndo());
    if (acRedo)
        acRedo->setEnabled(fGrid->CanRedo());
    UpdateEditActions();
}

void TfMainSarvelo::FillRecentFiles()
{
    FillHistoryMenu(fRecentAnchor, [this](const QString &fileName) {
        RunGuarded(this, u"Öffnen"_s, [&] {
            if (IdleOrSay(u"Öffnen"_s) && QuerySave())
                FileOpen(fileName);
        });
    });
}

bool TfMainSarvelo::QuerySave()
{
    if (!fGrid->Changed())
        return true;
    const QString name = fGrid->FileName.isEmpty() ? u"Unbenannt"_s : fGrid->FileName;
    switch (MessageDlg(u"Der Bericht \"%1\" wurde geändert.\nSollen die Änderungen gespeichert "
                       u"werden?"_s.arg(name),
                       mtConfirmation, mbYesNoCancel)) {
    case mrYes:
        return FileSave();
    case mrNo:
        return true;
    default:
        return false;
    }
}

void TfMainSarvelo::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    RunGuarded(this, u"Beenden"_s, [&] { mayClose = IdleOrSay(u"Beenden"_s) && QuerySave(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void TfMainSarvelo::FileNew()
{
    if (!IdleOrSay(u"Neu"_s) || !QuerySave())
        return;
    fGrid->NewReport();
    setUpNewReport(*fGrid);
    fGrid->SetMayEdit(true);
    // an ignored sign warning belonged to the report before
    fSignWarningIgnored = false;
    UpdateCaption();
    UpdateActions();
}

void TfMainSarvelo::OpenAsked()
{
    if (!IdleOrSay(u"Öffnen"_s) || !QuerySave())
        return;
    TFileDialogRequest request;
    request.title = u"Bericht öffnen"_s;
    request.filter = BalanceReportFilter();
    request.initialDir = ReportsFolder();
    const QString fileName = PromptOpenFileName(request);
    if (!fileName.isEmpty())
        FileOpen(fileName);
}

bool TfMainSarvelo::FileOpen(const QString &FileName)
{
    if (!IdleOrSay(u"Öffnen"_s))
        return false;
    // a failed load leaves the report shown before (the stream reads all or nothing)
    fGrid->LoadFromFile(FileName);
    fGrid->SetMayEdit(true);
    fSignWarningIgnored = false;
    AddHistoryFile(FileName);
    UpdateCaption();
    UpdateActions();
    return true;
}

void TfMainSarvelo::SaveClicked()
{
    FileSave();
}

bool TfMainSarvelo::FileSave()
{
    if (!IdleOrSay(u"Speichern"_s))
        return false;
    if (fGrid->FileName.isEmpty())
        return AskSaveAs();
    if (!fGrid->CheckSave(fGrid->FileName) &&
        MessageDlg(u"Die Datei \"%1\" wurde inzwischen von einem anderen Benutzer gespeichert.\n"
                   u"Soll sie trotzdem überschrieben werden?"_s.arg(fGrid->FileName),
                   mtWarning, mbYesNo) != mrYes)
        return false;
    return FileSaveAs(fGrid->FileName);
}

void TfMainSarvelo::SaveAsAsked()
{
    AskSaveAs();
}

bool TfMainSarvelo::AskSaveAs()
{
    if (!IdleOrSay(u"Speichern unter"_s))
        return false;
    TFileDialogRequest request;
    request.title = u"Bericht speichern unter"_s;
    request.filter = BalanceReportFilter();
    request.fileName = fGrid->FileName;
    request.initialDir = ReportsFolder();
    request.defaultExt = QString::fromUtf16(BalanceReportExtension).mid(1);
    const QString fileName = PromptSaveFileName(request);
    return !fileName.isEmpty() && FileSaveAs(fileName);
}

QString TfMainSarvelo::ReportsFolder() const
{
    if (!fGrid->FileName.isEmpty())
        return QFileInfo(fGrid->FileName).absolutePath();
    for (const QString &file : HistoryFiles()) {
        const QFileInfo info(file);
        if (info.absoluteDir().exists())
            return info.absolutePath();
    }
    return QString();
}

bool TfMainSarvelo::FileSaveAs(const QString &FileName)
{
    if (!IdleOrSay(u"Speichern unter"_s))
        return false;
    fGrid->SaveToFile(FileName);
    AddHistoryFile(FileName);
    UpdateCaption();
    return true;
}

void TfMainSarvelo::Recalculate()
{
    if (!MayRecalculateOrSay())
        return;
    RunCalculation();
}

void TfMainSarvelo::RunCalculation()
{
    // the calculation lets events through while it runs (its progress paints): no command
    // may take the rows from under it meanwhile (the grid's running state greys them)
    if (fGrid->Calculating())
        return;
    TBalanceCalcResult result;
    {
        const TWaitCursor wait;
        // a statement that waits for the database says so over this window
        const TDatabaseWaitOver waitShown(this);
        result = fGrid->UpdateGridData(false, false);
    }
    if (result.Outcome == TBalanceCalcOutcome::Cancelled ||
        result.Outcome == TBalanceCalcOutcome::Completed)
        SayCalculationStopped(result.Outcome == TBalanceCalcOutcome::Cancelled);
    for (const QString &message : BalanceCalcMessages(result))
        MessageDlg(message, mtError, mbOK);
}

void TfMainSarvelo::SayCalculationStopped(bool Stopped)
{
    if (Stopped) {
        // values of before stand beside those computed, or the run stopped before it wrote
        statusBar()->showMessage(calculationStoppedText(HasNotCurrentValues(*fGrid)));
        return;
    }
    const QString shown = statusBar()->currentMessage();
    if (shown == calculationStoppedText(false) || shown == calculationStoppedText(true))
        statusBar()->clearMessage();
}

void TfMainSarvelo::Undo()
{
    if (!MayEditOrSay(u"Rückgängig"_s))
        return;
    fGrid->Undo();
    SayCalculationStopped(false);
    UpdateCaption();
    UpdateActions();
}

void TfMainSarvelo::Redo()
{
    if (!MayEditOrSay(u"Wiederherstellen"_s))
        return;
    fGrid->Redo();
    SayCalculationStopped(false);
    UpdateCaption();
    UpdateActions();
}

void TfMainSarvelo::ZoomIn()
{
    fView->SetZoom(fView->GetZoom() * ZoomStep);
}

void TfMainSarvelo::ZoomOut()
{
    fView->SetZoom(fView->GetZoom() / ZoomStep);
}

void TfMainSarvelo::ZoomReset()
{
    fView->SetZoom(1.0);
}

// ---- row and column settings -----------------------------------------------------------------

QPoint TfMainSarvelo::CellScreenPoint(int ACol, int ARow) const
{
    const QRect cell = fView->CellRect(ACol, ARow);
    // a cell scrolled out of sight: the dialog opens at the grid's top left corner
    const QPoint local = cell.isEmpty() ? QPoint(0, 0) : cell.bottomLeft();
    return fView->viewport()->mapToGlobal(local);
}

bool TfMainSarvelo::EditCellText(const TBalanceGrid::TCellEditRequest &Request, QString &Text)
{
    return fView && EditCellInView(*fView->viewport(), fView->CellRect(Request.Col, Request.Row),
                                   Request, Text);
}

std::optional<int> TfMainSarvelo::EditRow(TRowObject &RowObject, int ARow)
{
    const std::optional<int> answer = EditRowObject(RowObject, CellScreenPoint(0, ARow), this);
    if (&RowObject == fInserted && answer && *answer >= 0 && *answer <= 2)
        fInsertedSaved = true;
    return answer;
}

std::optional<bool> TfMainSarvelo::EditColumn(TColObject &ColObject, int ACol)
{
    const std::optional<bool> answer = EditColumnObject(ColObject, CellScreenPoint(ACol, 0), this);
    if (&ColObject == fInserted && answer && *answer)
        fInsertedSaved = true;
    return answer;
}

int TfMainSarvelo::RowEditDialog(TRowObject &Row, const QPoint &ScreenPoint)
{
    return EditRowObject(Row, ScreenPoint, this);
}

void TfMainSarvelo::OpenWorkbook(TWorkbook &Book, const QString &Name)
{
    // kept where no program opens it: beside the reports, as the text export
    ShowWorkbook(Book, Name, ReportsFolder());
}

void TfMainSarvelo::ShowError(const QString &Message)
{
    MessageDlg(Message, mtError, mbOK);
}

std::unique_ptr<Platform::IProgressSink> TfMainSarvelo::CreateProgress(TBalanceProgressKind Kind)
{
    return ProgramBalanceGridHost().CreateProgress(Kind);
}

TDateTime TfMainSarvelo::Now()
{
    return ProgramBalanceGridHost().Now();
}

bool TfMainSarvelo::AskLoadPassword(const QString &Password)
{
    return ProgramBalanceGridHost().AskLoadPassword(Password);
}

int TfMainSarvelo::PrinterOrientation()
{
    return ProgramBalanceGridHost().PrinterOrientation();
}

void TfMainSarvelo::SetPrinterOrientation(int Orientation)
{
    ProgramBalanceGridHost().SetPrinterOrientation(Orientation);
}

QPagedPaintDevice *TfMainSarvelo::Printer()
{
    return ProgramBalanceGridHost().Printer();
}

void TfMainSarvelo::EditRowAt(int ARow)
{
    if (!MayEditOrSay(u"Zeile bearbeiten"_s))
        return;
    if (ARow < 1 || ARow >= fGrid->RowCount())
        return;
    fGrid->EditRow(ARow);
    UpdateActions();
}

void TfMainSarvelo::EditColumnAt(int ACol)
{
    if (!MayEditOrSay(u"Spalte bearbeiten"_s))
        return;
    if (ACol < 1 || ACol >= fGrid->ColCount())
        return;
    fGrid->EditColumn(ACol);
    UpdateActions();
}

void TfMainSarvelo::EditCurrentRow()
{
    EditRowAt(fGrid->Row());
}

void TfMainSarvelo::EditCurrentColumn()
{
    EditColumnAt(fGrid->Col());
}

// ---- print and export ------------------------------------------------------------------------

bool TfMainSarvelo::CurrentOrAccepted(const QString &Command)
{
    if (!HasNotCurrentValues(*fGrid))
        return true;
    switch (MessageDlg(u"%1: Der Bericht ist nicht neu berechnet, er zeigt veraltete Werte.\n"
                       u"Soll er vorher neu berechnet werden?"_s.arg(Command),
                       mtConfirmation, mbYesNoCancel)) {
    case mrYes:
        Recalculate();
        // a calculation refused or cancelled leaves the values as they were: nothing goes out
        return !HasNotCurrentValues(*fGrid);
    case mrNo:
        return true;
    default:
        return false;
    }
}

void TfMainSarvelo::PrintPreview()
{
    if (!CurrentOrAccepted(u"Seitenansicht"_s))
        return;
    if (ShowBalancePrintOptions(*fGrid, this))
        ShowBalancePrintPreview(*fGrid, this);
    UpdateActions();
}

void TfMainSarvelo::PrintAsked()
{
    if (!CurrentOrAccepted(u"Drucken"_s))
        return;
    if (!ShowBalancePrintOptions(*fGrid, this)) {
        UpdateActions();
        return;
    }
    UpdateActions();
    if (!PromptPrinterSetup())
        return;
    int range = -1;
    int page = -1;
    fGrid->Print(nullptr, range, page, 1.0, QPoint(), QSize());
}

void TfMainSarvelo::ExportAsked()
{
    if (!CurrentOrAccepted(u"Exportieren als Text"_s))
        return;
    TFileDialogRequest request;
    request.title = u"Exportieren als Text"_s;
    request.filter = u"Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"_s;
    if (!fGrid->FileName.isEmpty())
        request.fileName = QFileInfo(fGrid->FileName).completeBaseName() + u".txt"_s;
    request.initialDir = ReportsFolder();
    request.defaultExt = u"txt"_s;
    const QString fileName = PromptSaveFileName(request);
    if (!fileName.isEmpty())
        ExportToFile(fileName);
}

void TfMainSarvelo::ExportToFile(const QString &FileName)
{
    fGrid->ExportToFile(FileName);
    statusBar()->showMessage(u"Exportiert nach %1"_s.arg(QDir::toNativeSeparators(FileName)));
}

void TfMainSarvelo::TransferToExcel()
{
    if (!CurrentOrAccepted(u"Nach Excel übertragen"_s))
        return;
    fGrid->OLEtoExcel();
}

// ---- cut, copy and paste, expansion and folding ----------------------------------------------

void TfMainSarvelo::CreateRowMenus(QMenu *mEdit, QMenu *mReport)
{
    mEdit->addSeparator();
    AddAction(mEdit, u"acCut"_s, u"&Ausschneiden"_s, QKeySequence::Cut, &TfMainSarvelo::CutRows);
    AddAction(mEdit, u"acCopy"_s, u"&Kopieren"_s, QKeySequence::Copy, &TfMainSarvelo::CopyRows);
    AddAction(mEdit, u"acPaste"_s, u"&Einfügen"_s, QKeySequence::Paste, &TfMainSarvelo::PasteRows);
    mReport->addSeparator();
    CreateExpandMenu(mReport);
    AddAction(mReport, u"acFold"_s, u"Summe auf-/zu&klappen"_s, QKeySequence(),
              &TfMainSarvelo::ToggleFoldCurrentRow);
}

void TfMainSarvelo::ShowRowsChanged()
{
    UpdateActions();
}

void TfMainSarvelo::CutRows()
{
    if (!MayEditOrSay(u"Ausschneiden"_s))
        return;
    fGrid->CutToClipboard();
    ShowRowsChanged();
}

void TfMainSarvelo::CopyRows()
{
    fGrid->CopyToClipboard();
}

void TfMainSarvelo::PasteRows()
{
    if (!MayEditOrSay(u"Einfügen"_s))
        return;
    // copied rows or columns are inserted at the current one; copied cells (and a text from
    // another program) go into the cells as text
    if (fGrid->Clipboard().Kind() != 1 && fGrid->Clipboard().HasData())
        fGrid->PasteFromClipboard();
    else
        fGrid->PasteFromClipboardCells();
    ShowRowsChanged();
}

namespace {

// The row objects of the selection's data rows (the current row without a selection),
// taken before an expansion moves the rows.
std::vector<TRowObject *> selectedRowObjects(TBalanceGrid &grid)
{
    TGridRect sel = grid.Selection();
    if (sel.Top < 0 || sel.Bottom < 0)
        sel.Top = sel.Bottom = grid.Row();
    std::vector<TRowObject *> rows;
    for (int r = qMax(sel.Top, 1); r <= qMin(sel.Bottom, grid.RowCount() - 1); ++r)
        if (TRowObject *row = grid.GetRowObject(r))
            rows.push_back(row);
    return rows;
}

} // namespace

namespace {

// The current cell stays on the row it was on when rows come or go above it.
void keepCurrentRow(TBalanceGrid &grid, const TRowObject *current)
{
    if (current && current->TheRow() >= 1 && current->TheRow() != grid.Row())
        grid.SetRow(current->TheRow());
}

} // namespace

void TfMainSarvelo::ExpandSelectedRows()
{
    ExpandSelected(1);
}

void TfMainSarvelo::ExpandSelected(int Mode)
{
    if (!MayEditOrSay(Mode == 3 ? u"Aufgeklappte Zeilen aktualisieren"_s
                                : u"Einzelkonten aufklappen"_s))
        return;
    const TRowObject *current = fGrid->GetRowObject(fGrid->Row());
    // the accounts read once for every row: the look for group accounts and the expansions
    const TExpansionRun run;
    // the rows to expand in this mode: not yet expanded, or expanded in the other mode; a
    // refresh takes the expanded rows (the single rows themselves are no parents)
    std::vector<TRowObject *> rows;
    // rows whose accounts have no group account kept: grouping them adds nothing
    QStringList withoutGroups;
    for (TRowObject *row : selectedRowObjects(*fGrid)) {
        if (IsGeneratedRowType(row->PanelType()))
            continue;
        const bool expanded = row->Expanded();
        if (!(Mode == 3 ? expanded
                        : (expanded ? row->ExpandedInt() != Mode
                                    : IsExpandableRowType(row->PanelType()))))
            continue;
        if (Mode == 2 && !row->HasGroupAccounts()) {
            const QString caption = row->Caption().simplified();
            withoutGroups << (caption.isEmpty() ? u"Zeile %1"_s.arg(row->TheRow())
                                                : u"„%1“"_s.arg(caption));
            continue;
        }
        rows.push_back(row);
    }
    const auto sayWithoutGroups = [&withoutGroups] {
        if (!withoutGroups.isEmpty())
            MessageDlg(u"Konzernkonten aufklappen: Für die Konten von %1 sind keine "
                       u"Konzernkonten hinterlegt; dort wird nichts aufgeklappt."_s.arg(
                           withoutGroups.join(u", "_s)),
                       mtInformation, mbOK);
    };
    if (rows.empty()) {
        sayWithoutGroups();
        return;
    }
    {
        TBalanceUndoStep undo(*fGrid);
        {
            const TWaitCursor wait;
            for (TRowObject *row : rows)
                row->ExpandRow(Mode);
        }
        // the single rows show their values at once
        RunCalculation();
    }
    keepCurrentRow(*fGrid, current);
    ShowRowsChanged();
    sayWithoutGroups();
}

void TfMainSarvelo::CollapseSelectedRows()
{
    if (!MayEditOrSay(u"Einzelkonten zuklappen"_s))
        return;
    const TRowObject *current = fGrid->GetRowObject(fGrid->Row());
    std::vector<TRowObject *> rows;
    for (TRowObject *row : selectedRowObjects(*fGrid))
        if (row->Expanded() && !IsGeneratedRowType(row->PanelType()))
            rows.push_back(row);
    if (!rows.empty()) {
        TBalanceUndoStep undo(*fGrid);
        const TWaitCursor wait;
        for (TRowObject *row : rows)
            row->ExpandRow(0);
    }
    // a current single-account row went with its expansion
    if (current && current->TheRow() >= 1 && current->TheRow() < fGrid->RowCount() &&
        fGrid->GetRowObject(current->TheRow()) == current)
        keepCurrentRow(*fGrid, current);
    ShowRowsChanged();
}

void TfMainSarvelo::ToggleFoldCurrentRow()
{
    ToggleFoldAt(fGrid->Row());
}

void TfMainSarvelo::ToggleFoldAt(int ARow)
{
    TRowObject *row = ARow >= 1 && ARow < fGrid->RowCount() ? fGrid->GetRowObject(ARow) : nullptr;
    if (!row || row->PanelType() != BalanceRowDefs::ptSum)
        return;
    row->SetFolded(!row->Folded());
    ShowRowsChanged();
}
