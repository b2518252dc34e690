#pragma once

// TfMainHalvoni: the personnel-cost program's one main window. It owns the report in hand
// (the worksheet PersGrid, the general filter's grid and the filter lists the report file
// reads and writes through) and gives every command of the program: the report-file
// commands (new, open, save, save as, the recent files with the question that protects
// unsaved changes), the evaluation ("Daten aktualisieren"), the report currency switch, the
// separated-text export, the master-data reload, the set-up, help, manual and about box.
//
// Window title: "Halvonistat - <client number> <client name> - Report: <file>", with
// " [Schreibgeschützt]" for a read-only file.
//
// A report is saved through a temporary file in the same folder (Platform::ReplaceFile);
// only when it is complete the previous file becomes "<file>.BAK" (by a second name made
// before the rename, so the name never stands empty) and the new one takes its name with the
// old file's mode and group; a failed save leaves the file and its backup as they were.
//
// Printing: the printer takes the report's orientation and the report the printer's paper
// whenever a report is loaded or started.
//
// The worksheet commands: printing, print preview and options; a cell's double click
// (single values, charts, folding, editing) and the column editors; inserting, deleting,
// moving, copying and pasting columns, splitting a period column, replacing period years;
// row heights and column widths in millimetres, cell frames, opening and closing a group
// level; tree or table view and the fixed header lines and columns.
//
// The window is its grid's host (IHalvoniGridHost): the grid reaches the column dialogs, the
// cell editor over the worksheet view, the messages of its operations, the save dialog of
// the files it writes and its status line through it; the progress display it leaves to the
// program's (the host's default).
//
// The evaluation runs in the window's thread. Its input is the program's progress window
// alone (shown after half a second, modal, with "Abbrechen"); every command of the window
// that reaches it meanwhile (a timer, a queued call, a slot) is refused by the grid and says
// why in the status line.
//
// Main thread only.

#include "personnelcost/report/uHalvoniPanel.h"

#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

namespace HalvoniCommands {
struct TCommandResult;
}
class QAction;
class QMenu;
class TDatabase;
class TFilterGrid;

// How a command of the window treats the report: one that reads leaves it as it is (printing,
// saving, exporting, help), one that edits changes it and runs inside one change of the grid
// (THalvoniGridChange: the view told once, when the command ends).
enum class THalvoniCommandKind { Reads, Edits };

// A command of the window under way. The window's one runner makes it (TfMainHalvoni::
// RunCommand) once the command may run: not while an evaluation runs (then the runner refuses
// it, its name and why in the status line), and for one that edits with the grid's change
// open. Every command's body takes it: a body run past the runner has none to pass and does
// not build.
class THalvoniCommand
{
public:
    THalvoniCommand(const THalvoniCommand &) = delete;
    THalvoniCommand &operator=(const THalvoniCommand &) = delete;
    const QString &Name() const { return fName; }
    THalvoniCommandKind Kind() const { return fKind; }
    // The token of the command's open change, which the grid's changing operations take (one
    // that reads has none: a soft assertion).
    const THalvoniGridWrite &Write() const;

private:
    friend class TfMainHalvoni;
    THalvoniCommand(const QString &Name, THalvoniCommandKind Kind, const THalvoniGridWrite *Write)
        : fName(Name), fKind(Kind), fWrite(Write)
    {}
    const QString fName;
    const THalvoniCommandKind fKind;
    const THalvoniGridWrite *fWrite;
};

class TfMainHalvoni : public QMainWindow, public IHalvoniGridHost
{
    Q_OBJECT

public:
    // FormCreate: loads the company-level master data, sets the worksheet up and starts a
    // new empty report. Status texts of the loading go to Status when given.
    explicit TfMainHalvoni(TDatabase &db, QWidget *parent = nullptr,
                           const std::function<void(const QString &)> &Status = {});
    ~TfMainHalvoni() override;

    THalvoniGrid &PersGrid() const;
    TFilterGrid &FilterGrid() const;
    QString CurrentFileName() const;
    // The name the save command writes to without asking; empty for a new report.
    QString SaveFileName() const;

    // True when the grid does not show the current definition's data (a loaded report, a
    // changed filter or column) until an evaluation completes.
    bool DataStale() const;
    void SetDataStale(bool stale);

    // The program's command line, the program first ("NOEXCEL" as the fifth parameter makes
    // the spreadsheet command write the native file).
    void SetCommandLine(const QStringList &Arguments);

    // ---- Report files ----------------------------------------------------------------------
    // True to go on: nothing unsaved, the user said "Nein", or a save completed.
    bool CheckSave();
    void NewReport();
    // Loads FileName; false for a missing file (with its message) or a file the worksheet
    // does not take. A damaged file raises; the worksheet then keeps what it showed.
    bool LoadReport(const QString &FileName);
    void ShowLoadError(const QString &FileName, const QString &ErrorText);
    static bool IsFileReadOnly(const QString &FileName);
    // Why a report could not be written to FileName, in words for the user: the folder is
    // missing, on a read-only medium or closed to the user, the file is write-protected.
    static QString ReportSaveFailureText(const QString &FileName);
    void UpdateCurrencyButton();

    // ---- Commands --------------------------------------------------------------------------
    // The window's one command runner: Body runs as the command Name, unless an evaluation
    // runs on the grid (refused then: "<Name> ist nicht möglich: ..." in the status line); a
    // command that edits runs inside one change of the grid. False when refused. Each command
    // below runs its body through it; the menus, buttons and gestures call those.
    bool RunCommand(const QString &Name, THalvoniCommandKind Kind,
                    const std::function<void(const THalvoniCommand &)> &Body);

    void tbNewClick();
    void tbLoadClick();
    // True when the report was written.
    bool tbSaveClick();
    void Speichernunter1Click();
    void Eigenschaften1Click();
    void Datei1Click();
    void HistoryItemClick(const QString &FileName);
    void tbRequestDataClick();
    void tbCurrencyClick();
    void Export1Click();
    // The worksheet as a workbook in the desktop's spreadsheet program.
    void tbExcelClick();
    // The find dialog (not modal) over the worksheet.
    void tbFindClick();
    // A double click on a report cell (the view has made it the current cell): the drill-down
    // of a value, the charts, folding of a sum line, the editing of a manual or headline cell.
    void PersGridDblClick(int ACol, int ARow);
    // Column commands: delete the selected columns (after a question), copy the current
    // column, paste a copied one; each clears the rows and makes the data stale.
    void tbColDelClick();
    void Kopieren1Click();
    void Einfuegen1Click();
    // Inserts a column of the kind the "Spalte einfügen" button's drop-down has chosen; the
    // button shows that kind's picture.
    void tbAddColumnClick();
    void UpdateAddColumnButton();
    // The column editor of the current column; a beep when it has no column object.
    void tbColEditClick();
    // A click or a move in the worksheet: the millimetre fields, the frame buttons, the
    // status bar and the level buttons follow the current cell and the selection.
    void PersGridClick();
    // A frame button (side code 0..7) pressed or released over the selection.
    void tbFrameClick(int Side, bool Down);
    // The tree (Outline) or table view; the button switches to the other one.
    void OnMniChangeOutlineClick(bool Outline);
    void tbChangeOutlineClick();
    void UpdateOutlineButtons();
    // The print options ("Druckoptionen") over the worksheet; their print command prints.
    void Drucken1Click();
    // Prints every page of the worksheet on the program's printer.
    void tbPrintClick();
    // The print preview of the worksheet (modal).
    void tbPreviewClick();
    void Stammdatenneueinlesen1Click();
    void Programmeinstellungen1Click();
    void Inhalt1Click();
    void Handbuch1Click();
    void Info1Click();
    void ShowFilter(bool Show);

    // The answer to another start of the program: come to the front.
    void Recognition();

    // How help files and the manual are opened (the desktop's program by default).
    static void SetDocumentOpener(std::function<bool(const QString &fileName)> opener);

    // ---- the grid's host ----
    // The dialog of the column's kind at its header cell, kept inside this window; the rows
    // of its value filters and sub-groups are edited in the filter frame's condition editor.
    bool EditColumn(TPersColObject &Column, QPoint &ScreenPos, TNavigation &Navigation) override;
    // The cell editor over the cell in the worksheet view, kept inside this window.
    bool EditCellText(THalvoniGrid &Grid, int ACol, int ARow, QString &Text,
                      const QFont *Font) override;
    // Through the dialog seam; a plain note for mtCustom.
    void ShowMessage(const QString &Text, TMsgDlgType Kind) override;
    // The save dialog (through the dialog seam).
    QString AskSaveFileName(const TFileDialogRequest &Request) override;
    // In the status line.
    void ShowStatus(const QString &Text) override;

Q_SIGNALS:
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void createActions();
    void createMenus();
    void createToolBars();
    void setTitle(const QString &FileName, bool ReadOnly = false);
    void loadFromMenu(const QString &FileName);
    bool writeReport(const QString &FileName);
    // Saves under the report's name, or under a chosen one (AskName, no name yet, or a
    // read-only file); a failed save keeps the report's name and window title.
    bool saveReport(bool AskName);
    bool saveReport(const THalvoniCommand &Command, bool AskName);
    void loadMasterData();
    // Shows a worksheet command's beep and message, repaints, marks the data stale.
    void applyCommand(const HalvoniCommands::TCommandResult &Result);
    // The text of the row-height (Row) or column-width field for the selection.
    void applySizeField(bool Row);
    // After a column moved by its button: the current cell is shown.
    void applyColumnMove(const HalvoniCommands::TCommandResult &Result);
};
