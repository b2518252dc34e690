#pragma once

// The invoice book's main window: the open items of the accounting that follow the
// company's assignment texts (above) and the invoices captured in this program (below),
// each with its sum line; the assignment text and the four voucher kinds shared by both
// lists; the company switch that loads the company's master data and reloads both lists;
// the remark window of the focused invoice and the search of the invoice list.
//
// The settings of the program section are read by the data module before the window is
// made (ProgramSettings()); the window's own per-user keys ("__Felddefinition", "__von",
// ...) are read when it is made and written when it closes.
//
// Main thread only.

#include "invoicebook/MainCommands.h"
#include "platform/DateTime.h"

#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolButton;
class TDatabase;
class TDBListViewPreload;
class TFirmenListItem;
class THeaderControl;
class TInvoiceListQuery;
class TfBemerkung;

// The picture of the archive button: "Archiv/Archiv.bmp" below the suite's server folder.
QString ArchivBildDatei();

class TfMain : public QMainWindow
{
    Q_OBJECT

public:
    // db: the program's connection (the data module's dbMORVEK).
    explicit TfMain(TDatabase &db, QWidget *parent = nullptr);
    ~TfMain() override;

    // The current company, an item of the company list; nullptr: none. Setting it loads
    // nothing (AdjustToCompany does).
    TFirmenListItem *CurrentFirma() const;
    void SetCurrentFirma(TFirmenListItem *firma);

    // Loads the current company's master data and reloads both lists; without a company
    // the caption says "Firma: keine" and both lists are empty.
    void AdjustToCompany();
    // Enables the commands by rights, company and history.
    void SetMainRights();
    // Reloads the invoices (RefreshOnly keeps the selection and the scroll position).
    void LoadPreCapturedInvoices(bool RefreshOnly);
    // Builds the open-item query for the company, the assignment text and the kinds, and
    // loads the list.
    void BuildOpenItemsQuery();
    // Lays out both sum lines along their lists' columns.
    void InitSumHeaders();
    // The background reader of the personal accounts has finished: both lists again, now
    // with the account names.
    void PersonenkontenLoaded();

    // Commands.
    void sbRefreshOPsClick();  // reload the open items
    void sbRefreshHistClick(); // reload the invoices (in full after a date change)
    void mRefreshClick();      // both, open items first
    void mFirmaClick();        // choose another company
    void sbHistClick();        // current invoices or history
    void sbBemerkungClick();   // show or hide the remark window
    void sbFindClick();        // search the invoice list
    // The date ranges of the view menu by tag (1 today ... 5 the year of yesterday).
    void AktuellesJahr1Click(int tag);
    void Info1Click();
    void mPrinterSetupClick();             // the list printer
    void mPrintClick();                    // print dialog, then the list printing
    void mSetupClick();                    // the suite's set-up utility
    void alleAuswhlen1Click();             // all rows of the focused list
    void Kontenstammaktualisieren1Click(); // master data read again
    void mSetFieldsClick();                // column chooser of the focused list
    void tbPrintClick();                   // list printing
    void sbOLEtoExcelClick();              // the focused list to a spreadsheet
    void sbArchivClick();                  // the focused row's voucher in the archive
    void tbInsertClick();                  // new invoice
    void tbEditClick();                    // the selected invoice in the editor
    void sbCopyClick();                    // copy of the selected invoice, then edited
    void mBelegDruckenClick();             // voucher print
    // The status workflow: check or uncheck (history: move to the history without transfer).
    void tbCheckedVorerfassteClick(bool historie);
    void tbDeleteClick();          // reverse one transferred invoice or delete the marked ones
    void sbDeleteHistClick();      // delete marked invoices of the history for good
    void mUndoFibuTransferClick(); // undo the transfer of the first marked invoice, or reactivate
    void sbToFibuClick();          // transfer the checked invoices
    // Open-item actions on the marked open items, and the hand-on of marked invoices.
    void tbLockClick();
    void tbUnlockClick();
    void tbHandOnClick();
    void tbCheckedClick();
    void tbHandOnPreClick();

    // What the commands are decided from, and the decision applied to the controls (also
    // when the selection changes and a menu opens).
    TMainState CommandState() const;
    void UpdateCommandStates();

    // The day the date ranges and lock dates are computed from; the system date unset.
    std::function<TDateTime()> Today;
    // Starts an outside program without waiting (the archive search); false when it could
    // not be started (errorText: why). Unset: a detached process of its own group.
    std::function<bool(const QString &program, const QStringList &arguments, QString &errorText)>
        StartProgram;
    // The voucher print of the marked invoices (their LfdNr in list order; one is shown,
    // several are printed). Unset: BelegdruckDefault(); with neither, the command says it
    // is not available.
    std::function<void(const QList<int> &lfdNrs)> BelegDrucken;
    // The program's voucher print for every main window (ufBelegdruck's InstallBelegdruck).
    static std::function<void(TfMain &main, const QList<int> &lfdNrs)> &BelegdruckDefault();

    // Shows the steps of the company switch while the start's splash exists.
    std::function<void(const QString &status)> OnStatus;

    TDBListViewPreload *dblVorerfasste() const;
    TDBListViewPreload *dblRech() const;
    // The text a cell of either list shows: a foreign amount followed by its currency.
    QString ShownCellText(TDBListViewPreload *list, int col, int row) const;
    THeaderControl *hcSumV() const;
    THeaderControl *hcSumOP() const;
    TfBemerkung *fBemerkung() const;
    QComboBox *cbBezeichner() const;
    QMenu *PopupMenu1() const;
    TInvoiceListQuery &qryVorerfasste() const;
    // The program's connection the window was made with.
    TDatabase &Database() const;

Q_SIGNALS:
    // The window has closed and saved its view (the program's message loop ends here).
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Leaving a date edit (edVonExit, edBisExit).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
