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

    // Shows the steps of the company switch while the start's splash exists.
    std::function<void(const QString &status)> OnStatus;

    TDBListViewPreload *dblVorerfasste() const;
    TDBListViewPreload *dblRech() const;
    THeaderControl *hcSumV() const;
    THeaderControl *hcSumOP() const;
    TfBemerkung *fBemerkung() const;
    QComboBox *cbBezeichner() const;
    TInvoiceListQuery &qryVorerfasste() const;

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
