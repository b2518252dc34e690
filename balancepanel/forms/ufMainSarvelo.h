#pragma once

// TfMainSarvelo: the host window of the balance engine. It owns one worksheet
// (TBalanceGrid) shown by its view, allows editing (MayEdit) and offers the file commands
// (new, open, save, save as, the recent files, print preview, print, the text export and the
// workbook transfer), the calculation, undo and redo, the zoom and the row and column
// settings (the grid's own dialogs), new rows and columns of every kind, cut, copy and paste,
// the expansion of account rows and the folding of sums in German menus with the usual keys,
// and the report settings. A read-only report refuses every editing command.
// Closing with unsaved changes asks first.
//
// Every command runs guarded: an error is shown as its German message and leaves the
// report as it was.
//
// The window is its grid's host (IBalanceGridHost): the grid reaches the in-place editor,
// the row and column dialogs, the workbook's way to the user and the messages of its errors
// through it; the password of a locked report, the printer, the progress displays and the
// clock it leaves to the program's host (ProgramBalanceGridHost).

#include "balancepanel/uBalancePanel.h"

#include <QtCore/QString>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TBalanceGridView;

class TfMainSarvelo : public QMainWindow, public IBalanceGridHost
{
    Q_OBJECT

public:
    explicit TfMainSarvelo(QWidget *parent = nullptr);
    ~TfMainSarvelo() override;

    TBalanceGrid &Grid() { return *fGrid; }
    TBalanceGridView *View() const { return fView; }

    // The commands (each guarded; false when it failed or was cancelled).
    void FileNew();
    bool FileOpen(const QString &FileName);
    bool FileSave();
    bool FileSaveAs(const QString &FileName);
    // F9; a run the user stopped says so in the status line, and that the values are not
    // current where it left such values, until a run ends or an undo or redo.
    void Recalculate();
    // Undo and redo: a large report shows the progress window while the snapshots go (the
    // grid's display of the kind Undo).
    void Undo();
    void Redo();
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    // The settings dialog of the current row and of the current column.
    void EditCurrentRow();
    void EditCurrentColumn();
    // Before a print, its preview or an export: a report showing values not computed anew
    // says so and offers the calculation (Ja: computed first, Nein: as it is, Abbrechen:
    // nothing); false when nothing is to go out.
    bool CurrentOrAccepted(const QString &Command);
    // The print options first (cancelled: nothing shown or printed).
    void PrintPreview();
    // Asks for the print options and the printer, then prints every page on it.
    void PrintAsked();
    // Asks for the file name, then writes the text export.
    void ExportAsked();
    void ExportToFile(const QString &FileName);
    void TransferToExcel();

    // Editing rows and folding: cut, copy and paste (whole rows or columns go to the
    // internal clipboard; cells as text, pasted into the cells from the current one); the
    // account rows of the selection expanded into single-account rows and computed, or
    // collapsed again; the rows under a sum row folded or unfolded.
    void CutRows();
    void CopyRows();
    void PasteRows();
    void ExpandSelectedRows();
    void CollapseSelectedRows();
    void ToggleFoldCurrentRow();
    void ToggleFoldAt(int ARow);
    // ---- building a report (ufMainSarveloInsert.cpp) ----
    // A new row of the kind (TRowType) below the current row (appended without one), made
    // current; the row's settings dialog opens for it. Kinds the expansion makes (single
    // accounts, cost objects, value lines) and kinds of other products are refused. A
    // dialog cancelled inserts nothing: no row, no undo step, no change.
    void InsertRowOfKind(int Kind);
    // A new column of the registered column class at the current column (appended without
    // one), made current; its settings dialog opens for it. A dialog cancelled inserts
    // nothing, as for a row.
    void InsertColumnOfKind(const QString &ClassName);
    // ---- row tools (uBalanceRowCommands.cpp) ----
    // Each works on the selection as one undo step: whole rows or columns deleted, the
    // selected cells cleared, the selected rows (columns) moved by one, everything selected,
    // the row properties, the sort of the current row's block, an account found in the
    // rows (and the next row holding it) or deleted from them.
    void DeleteRows();
    void DeleteColumns();
    void ClearCellsOfSelection();
    void MoveRowsUp();
    void MoveRowsDown();
    void MoveColumnsLeft();
    void MoveColumnsRight();
    void SelectAll();
    void RowPropertiesAsked();
    void SortAsked();
    void FindAccountAsked();
    void FindNextAccount();
    void DeleteAccountAsked();
    // The context menu of a marker (column 0), a heading (row 0) or a data cell.
    QMenu *RowToolsContextMenu(int ACol, int ARow);

    // ---- read-only reports and the report settings (ufMainSarveloSettings.cpp) ----
    // True when the report may be edited; otherwise the refusal names the command and why
    // ("Der Bericht ist schreibgeschützt.") in a message and in the status line. While a
    // calculation runs every editing command is refused in the status line alone.
    bool MayEditOrSay(const QString &Command);
    // True unless a calculation runs; then the command (opening, closing, saving, a new
    // report) is refused in the status line: the calculation works on the rows shown.
    bool IdleOrSay(const QString &Command);
    // The report settings ("Berichtseinstellungen", also the corner cell's double click):
    // true when they were changed (one undo step).
    bool EditReportSettings();
    // Before a calculation: false (saying why) while the report's calculation is locked;
    // otherwise the warning about reversed signs beside profit and loss rows, unless the
    // "Bericht" menu turned it off for the program or "Ignorieren" silenced it for this
    // report (until its conflict is gone or another report is opened).
    bool MayRecalculateOrSay();

    // ---- print options and expansion modes (ufMainSarveloExpand.cpp) ----
    // "Druckoptionen" on their own (the preview and the print ask for them first).
    void PrintOptions();
    // The selected account, cost-centre and value-line rows expanded in the mode (1 single
    // accounts, 2 group accounts) with the report's filter and side, or their expansions
    // refreshed (3), then computed: one undo step.
    void ExpandSelected(int Mode);
    void ExpandGroupAccounts();
    void RefreshExpandedRows();
    // "Einzelkonten aufklappen" with its options: mode, filter and side; OK stores the filter
    // and side in the report and expands the selection (one undo step with the expansion).
    void ExpandWithOptions();

    // The client (or why there is no database) in the status bar.
    void ShowClient(const QString &Text);

    // Asks whether a changed report is to be saved: true when the caller may go on (saved,
    // not to be saved, or nothing changed).
    bool QuerySave();

    // ---- the grid's host ----
    // The in-place editor over the cell in the view (EditCellInView).
    bool EditCellText(const TBalanceGrid::TCellEditRequest &Request, QString &Text) override;
    // The row's and the column's dialog at its marker or heading cell (EditRowObject,
    // EditColumnObject), kept inside the window.
    std::optional<int> EditRow(TRowObject &RowObject, int ARow) override;
    std::optional<bool> EditColumn(TColObject &ColObject, int ACol) override;
    int RowEditDialog(TRowObject &Row, const QPoint &ScreenPoint) override;
    // The workbook to the desktop's spreadsheet program; where none opens it, saved where
    // the user says, starting in the reports folder.
    void OpenWorkbook(TWorkbook &Book, const QString &Name) override;
    // An error message box.
    void ShowError(const QString &Message) override;
    // The program's (ProgramBalanceGridHost).
    std::unique_ptr<Platform::IProgressSink> CreateProgress(TBalanceProgressKind Kind) override;
    TDateTime Now() override;
    bool AskLoadPassword(const QString &Password) override;
    int PrinterOrientation() override;
    void SetPrinterOrientation(int Orientation) override;
    QPagedPaintDevice *Printer() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The keys and tool buttons of greyed editing commands say why in the status line.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateMenus();
    // The calculation with the wait cursor shown while it runs (the window's editing, opening
    // and closing greyed by the grid's running state, OnCalculatingChanged); then the messages
    // of its result.
    void RunCalculation();
    // The status line after a run, an undo or a redo: a stopped run says so, anything else
    // takes that away.
    void SayCalculationStopped(bool Stopped);
    void CreateRowMenus(QMenu *mEdit, QMenu *mReport);
    void ShowRowsChanged();
    // The "Zeile einfügen" and "Spalte einfügen" submenus (ufMainSarveloInsert.cpp).
    void CreateInsertMenus(QMenu *Report);
    // The report settings in the "Bericht" menu and on the corner cell, the refusals of the
    // view's editing gestures; the editing commands greyed while the report may not be
    // edited (ufMainSarveloSettings.cpp).
    void CreateSettingsCommands(QMenu *Report);
    void ReportSettingsClicked();
    void UpdateEditActions();
    // Why the report may not be changed now; empty when it may.
    QString EditBlockedReason() const;
    // The view's keys and the format tool bar's buttons watched for greyed commands.
    void WatchGreyedCommands();
    // The row tools in "Bearbeiten" and the context menus (uBalanceRowCommands.cpp).
    void CreateRowToolMenus(QMenu *Edit);
    // The "Einzelkonten" submenu of the "Bericht" menu (ufMainSarveloExpand.cpp).
    void CreateExpandMenu(QMenu *Report);
    QAction *AddAction(QMenu *menu, const QString &name, const QString &text,
                       const QKeySequence &key, void (TfMainSarvelo::*slot)());
    // A command guarded and as one undo step of its own.
    void RunCommand(const QString &Name, const std::function<void()> &Command);
    void OpenAsked();
    void SaveAsAsked();
    bool AskSaveAs();
    // Where the file dialogs open: the report's folder; for a new report the folder of the
    // last report opened or saved (where the user keeps the reports).
    QString ReportsFolder() const;
    void SaveClicked();
    void CloseClicked();
    void FillRecentFiles();
    void UpdateCaption();
    void UpdateActions();
    QPoint CellScreenPoint(int ACol, int ARow) const;
    void EditRowAt(int ARow);
    void EditColumnAt(int ACol);
    // The dialog of the row or column an insert just made (ufMainSarveloInsert.cpp): true
    // when it saved the object, so that the insert stands.
    bool EditInserted(const QObject *Inserted, const std::function<void()> &Edit);

    std::unique_ptr<TBalanceGrid> fGrid;
    TBalanceGridView *fView = nullptr;
    QMenu *mRecent = nullptr;
    QAction *fRecentAnchor = nullptr;
    QAction *acUndo = nullptr;
    QAction *acRedo = nullptr;
    QAction *acSave = nullptr;
    QMenu *fContextMenu = nullptr;
    // "Ignorieren" of the sign warning: for the report shown, until its conflict is gone
    bool fSignWarningIgnored = false;
    int fFindCompany = 1;
    int fFindAccount = -1;
    // the row or column an insert opened its dialog for, and whether that dialog saved it
    const QObject *fInserted = nullptr;
    bool fInsertedSaved = false;
};

// The file filter of the open and save dialogs.
QString BalanceReportFilter();
