#pragma once

// The list-and-detail form of small master-data tables: a list of the records on the
// left, an edit panel on the right, with insert, delete, edit, save, cancel and refresh.
// The list's layout is kept per user under "__<form name>.dblSelection". A descendant
// brings the list's query and reads, writes and deletes the detail record; the browser
// keeps the modes: a changed record is written only on save and only when something
// changed, a record change with unsaved changes asks first, and a save that fails keeps
// the form in edit mode with the user's input.

#include "platform/Exception.h"

#include <QtWidgets/QDialog>

#include <memory>

class QMenu;
class QPushButton;
class TDBListViewPreload;
class TDatabase;
class TQuery;

// Controls that take part in editing carry this tag.
inline constexpr int StammdatenEditTag = 42;

// A record's input refused by a rule it must meet: StoreDetail raises it with the field and
// the reason, which the browser shows as they stand.
MORVEK_DECLARE_EXCEPTION(EEingabeAbgelehnt, Exception)

class TfStammdatenBrowser : public QDialog
{
    Q_OBJECT

public:
    ~TfStammdatenBrowser() override;

    TDBListViewPreload *dblSelection() const { return m_list; }
    QWidget *pnlData() const { return m_data; }

    bool IsEditing() const { return fIsEditing; }
    bool Inserting() const { return fInserting; }
    // The record shown in the panel; -1 for none.
    int CurrentID() const { return m_currentId; }

    // True when the shown record may change: not editing, or the user saved or dropped
    // the changes ("Wollen Sie die geänderten Daten speichern?").
    bool ConfirmPendingChanges();
    void SetEditMode(bool editing);
    // Selects the list row of that ID; false when there is none (while editing: whether
    // the selected row has that ID).
    bool GotoItem(int id);
    void SetRights(bool readWrite);

    virtual void sbEditClick();
    virtual void btDeleteClick();
    virtual void sbSaveClick();
    virtual void sbCancelClick();
    virtual void btInsertClick();
    virtual void sbRefreshClick();
    // The list's pop-up menu: the column chooser on the list and its query (the layout is
    // stored and the list reloaded), the list to the spreadsheet program ("Liste"), the
    // list printed.
    void mSetFieldsClick();
    void mExcelExportClick();
    void mPrintListClick();
    QMenu *pmSelection() const { return m_popup; }

    // Closing (Escape, the close button) asks for unsaved changes first.
    void reject() override;

protected:
    TfStammdatenBrowser(QWidget *parent, TDatabase &db, const QString &formName);

    // The list and the modes; descendants call it at the end of their construction.
    virtual void FormCreate();
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

    // ---- What a descendant brings ----
    // The list's query (its first column the record's ID); parameters set before each load.
    virtual QString SelectionSQL() const = 0;
    virtual void SetSelectionParameters(TQuery &query);
    // Shows the record of that ID in the panel (-1: an empty panel); raises on errors.
    virtual void ShowDetail(int id) = 0;
    // Puts an empty new record into the panel.
    virtual void PrepareInsert() = 0;
    // True when the panel differs from the record as shown.
    virtual bool DetailModified() const = 0;
    // Writes the panel's record (new or changed; a changed one only when modified) and
    // returns its ID. Raises on errors.
    virtual int StoreDetail(bool inserting) = 0;
    virtual void DeleteDetail(int id) = 0;
    virtual QWidget *FirstDataEdit() const = 0;

    TDatabase &m_db;
    // True when FormCreate found the user's stored list layout (widths, order) and took it.
    bool LayoutRestored = false;

private:
    void dblSelectionChange();
    int rowID(int row) const;
    int rowOfID(int id) const;
    void selectRow(int row);
    QString layoutKey() const;

    TDBListViewPreload *m_list = nullptr;
    std::unique_ptr<TQuery> qrySelection;
    QWidget *m_data = nullptr;
    QMenu *m_popup = nullptr;
    QPushButton *sbEdit = nullptr;
    QPushButton *btInsert = nullptr;
    QPushButton *btDelete = nullptr;
    QPushButton *sbSave = nullptr;
    QPushButton *sbCancel = nullptr;
    QPushButton *sbRefresh = nullptr;
    QPushButton *sbCloseForm = nullptr;
    bool FirstTime = true;
    bool ColumnsModified = false;
    bool fIsEditing = false;
    bool fInserting = false;
    bool Cancelling = false;
    bool m_changingSelection = false;
    bool m_readWrite = true;
    int m_currentId = -1;
};
