/*
 * Runs a list of records beside an edit panel. Selecting a row loads its record through
 * ShowDetail, while buttons, keys and the pop-up menu lead to the same handlers. m_currentId names
 * the record in the panel and fIsEditing the mode; SetEditMode derives the enabled states from
 * these and the write right, so it has to follow a change of them. Reloading and deleting move the
 * selection under m_changingSelection, which keeps dblSelectionChange from taking it for a choice
 * by the user.
 */
#include "invoicebook/forms/ufStammdatenBrowser.h"

#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/forms/ufFeldauswahl.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "ui/DBListViewPreload.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Creates and connects the controls but loads nothing: the descendant's functions cannot be
// reached while this constructor runs, so loading waits for FormCreate.
TfStammdatenBrowser::TfStammdatenBrowser(QWidget *parent, TDatabase &db, const QString &formName)
    : QDialog(parent), m_db(db), qrySelection(std::make_unique<TQuery>(&db))
{
    setObjectName(formName);
    setWindowTitle(u"Stammdatenverwaltung"_s);
    m_list = new TDBListViewPreload(this);
    m_list->setObjectName(u"dblSelection"_s);
    m_list->SetPreloadQuery(qrySelection.get());
    m_list->SetCached(false);
    m_list->SetUniqueIDCol(0);
    m_data = new QWidget(this);
    m_data->setObjectName(u"pnlData"_s);

    const auto button = [this](QPushButton *&b, const char16_t *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf16(name));
        // Push buttons in a dialog are auto-default and would take Return, which keyPressEvent
        // uses to start editing from the list.
        b->setAutoDefault(false);
    };
    button(sbEdit, u"sbEdit", u"Bearbeiten"_s);
    button(btInsert, u"btInsert", u"Neu"_s);
    button(btDelete, u"btDelete", u"Löschen"_s);
    button(sbSave, u"sbSave", u"Speichern"_s);
    button(sbCancel, u"sbCancel", u"Abbrechen"_s);
    button(sbRefresh, u"sbRefresh", u"Aktualisieren"_s);
    button(sbCloseForm, u"sbCloseForm", u"Schließen"_s);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btInsert, sbEdit, btDelete, sbSave, sbCancel, sbRefresh})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(sbCloseForm);
    auto *panes = new QHBoxLayout;
    panes->addWidget(m_list, 1);
    panes->addWidget(m_data, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panes);
    layout->addLayout(buttons);

    // Wraps a handler for use as a slot. The member pointer still reaches a descendant's override
    // of a virtual handler, and the copies in the inner lambda outlive this constructor.
    const auto guarded = [this](const QString &action, void (TfStammdatenBrowser::*fn)()) {
        return [this, action, fn] { RunGuarded(this, action, [this, fn] { (this->*fn)(); }); };
    };
    connect(sbEdit, &QPushButton::clicked, this,
            guarded(u"Bearbeiten"_s, &TfStammdatenBrowser::sbEditClick));
    connect(btInsert, &QPushButton::clicked, this,
            guarded(u"Neu"_s, &TfStammdatenBrowser::btInsertClick));
    connect(btDelete, &QPushButton::clicked, this,
            guarded(u"Löschen"_s, &TfStammdatenBrowser::btDeleteClick));
    connect(sbSave, &QPushButton::clicked, this,
            guarded(u"Speichern"_s, &TfStammdatenBrowser::sbSaveClick));
    connect(sbCancel, &QPushButton::clicked, this,
            guarded(u"Abbrechen"_s, &TfStammdatenBrowser::sbCancelClick));
    connect(sbRefresh, &QPushButton::clicked, this,
            guarded(u"Aktualisieren"_s, &TfStammdatenBrowser::sbRefreshClick));
    // close() leads to reject(), so unsaved changes are asked for there, and the dialog stays open
    // if reject() declines.
    connect(sbCloseForm, &QPushButton::clicked, this, &QDialog::close);
    connect(m_list, &QAbstractItemView::doubleClicked, this,
            guarded(u"Bearbeiten"_s, &TfStammdatenBrowser::sbEditClick));
    m_popup = new QMenu(m_list);
    m_popup->setObjectName(u"pmSelection"_s);
    const auto popupItem = [this, &guarded](const char16_t *name, const QString &text,
                                            void (TfStammdatenBrowser::*fn)()) {
        QAction *a = m_popup->addAction(text);
        a->setObjectName(QString::fromUtf16(name));
        // The menu text without its accelerator mark names the action: "&Felder einstellen"
        // becomes "Felder einstellen".
        connect(a, &QAction::triggered, this, guarded(a->text().remove(u'&'), fn));
    };
    popupItem(u"mSetFields", u"&Felder einstellen"_s, &TfStammdatenBrowser::mSetFieldsClick);
    popupItem(u"mExcelExport", u"Liste nach E&xcel exportieren"_s,
              &TfStammdatenBrowser::mExcelExportClick);
    popupItem(u"mPrintList", u"Liste &drucken"_s, &TfStammdatenBrowser::mPrintListClick);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_list->viewport()->mapToGlobal(pos)); });
    // A changed width or sort order is just noted here; done() stores the layout once on closing.
    m_list->OnHeaderSized = [this](TDBListViewPreload &, int, int) { ColumnsModified = true; };
    m_list->OnAfterSort = [this](TDBListViewPreload &, int, TSortOrder, TSortColType) {
        ColumnsModified = true;
    };
}

TfStammdatenBrowser::~TfStammdatenBrowser() = default;

// A form named "Artikel" gets the key "__Artikel.dblSelection", so renaming a form loses its
// users' stored layouts.
QString TfStammdatenBrowser::layoutKey() const
{
    return u"__"_s + objectName() + u".dblSelection"_s;
}

// Needs the finished panel, since SetEditMode looks up its tagged controls. The first load comes
// before the stored layout is applied to the list.
void TfStammdatenBrowser::FormCreate()
{
    FirstTime = true;
    SetEditMode(false);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { RunGuarded(this, u"Auswahl"_s, [this] { dblSelectionChange(); }); });
    sbRefreshClick();
    const QByteArray layout = GetHKLocal(LumerantSection(), layoutKey(), QByteArray());
    LayoutRestored = !layout.isEmpty();
    if (LayoutRestored)
        m_list->BuildListview(layout);
    // Header callbacks raised during the set-up do not count as the user's changes, so merely
    // opening the form does not rewrite the layout.
    ColumnsModified = false;
    FirstTime = false;
}

void TfStammdatenBrowser::SetSelectionParameters(TQuery &) {}

// A row outside the list, such as -1 for no selection, gives -1, the same value that stands for no
// record in m_currentId.
int TfStammdatenBrowser::rowID(int row) const
{
    if (row < 0 || row >= m_list->ItemsCount())
        return -1;
    return static_cast<int>(m_list->Item(row)->Data());
}

int TfStammdatenBrowser::rowOfID(int id) const
{
    for (int r = 0; r < m_list->ItemsCount(); ++r) {
        if (m_list->Item(r)->Data() == id)
            return r;
    }
    return -1;
}

// A negative row just clears the selection. Unless m_changingSelection is set, the change reaches
// dblSelectionChange and loads the record.
void TfStammdatenBrowser::selectRow(int row)
{
    m_list->ClearSelection();
    if (row < 0)
        return;
    m_list->SetRowSelected(row, true);
    m_list->SetFocusedRow(row);
    m_list->scrollTo(m_list->model()->index(row, 0));
}

void TfStammdatenBrowser::dblSelectionChange()
{
    if (m_changingSelection)
        return;
    const int id = rowID(m_list->SelectedRow());
    // The record already shown is not loaded again, and a selection that merely becomes empty does
    // not disturb a running edit.
    if (id == m_currentId || (id < 0 && fIsEditing))
        return;
    if (!ConfirmPendingChanges()) {
        // the user keeps the record: back to its row
        m_changingSelection = true;
        selectRow(rowOfID(m_currentId));
        m_changingSelection = false;
        return;
    }
    try {
        // m_currentId moves on only after the record was shown. If that fails, the panel is
        // emptied, no record is current, and the exception goes on to the guard around the caller.
        ShowDetail(id);
        m_currentId = id;
    } catch (const Exception &e) {
        TraceMsg(tkErrorSQL, 0, u"TfStammdatenBrowser: "_s + e.Message(), SelectionSQL());
        m_currentId = -1;
        ShowDetail(-1);
        throw;
    }
    SetEditMode(false);
}

bool TfStammdatenBrowser::ConfirmPendingChanges()
{
    if (!fIsEditing)
        return true;
    if (!DetailModified()) {
        sbCancelClick();
        return true;
    }
    switch (MessageDlg(u"Wollen Sie die geänderten Daten speichern?"_s, mtConfirmation,
                       mbYesNoCancel, u"Datensatzwechsel"_s)) {
    case mrYes:
        sbSaveClick();
        break;
    case mrNo:
        sbCancelClick();
        break;
    default:
        break;
    }
    // The mode tells the outcome: a refused or failed save and the answer "cancel" both leave the
    // form editing, so the result is false.
    return !fIsEditing;
}

void TfStammdatenBrowser::SetEditMode(bool editing)
{
    fIsEditing = editing;
    const QList<QWidget *> controls = m_data->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        // All bits of the tag must be set, not just some: with 42, a control tagged 43 passes, one
        // tagged 40 does not. A control without the property reads as 0 and is left alone.
        if ((w->property("tag").toInt() & StammdatenEditTag) == StammdatenEditTag)
            w->setEnabled(editing);
    }
    const bool open = m_currentId >= 0;
    sbSave->setEnabled(editing);
    sbCancel->setEnabled(editing);
    sbEdit->setEnabled(m_readWrite && !editing && open && m_list->SelectedRow() >= 0);
    btDelete->setEnabled(m_readWrite && !editing && open);
    btInsert->setEnabled(m_readWrite && !editing);
    // The list is locked during editing, so the user cannot pick another record under unsaved
    // input.
    m_list->setEnabled(!editing);
    // Leaving edit mode by any route also ends an insert, so callers need fInserting before this
    // call.
    if (!editing)
        fInserting = false;
}

void TfStammdatenBrowser::SetRights(bool readWrite)
{
    m_readWrite = readWrite;
    SetEditMode(fIsEditing && readWrite);
}

// Selects without m_changingSelection on purpose: the selection signal is what loads the record
// into the panel.
bool TfStammdatenBrowser::GotoItem(int id)
{
    if (fIsEditing)
        return rowID(m_list->SelectedRow()) == id;
    const int row = rowOfID(id);
    if (row < 0)
        return false;
    selectRow(row);
    m_list->setFocus();
    return true;
}

void TfStammdatenBrowser::sbEditClick()
{
    // Checked again although the button is disabled in these cases, because double-click and
    // Return arrive here too.
    if (fIsEditing || !m_readWrite || m_currentId < 0)
        return;
    SetEditMode(true);
    if (QWidget *w = FirstDataEdit())
        w->setFocus();
}

void TfStammdatenBrowser::btInsertClick()
{
    if (fIsEditing || !m_readWrite)
        return;
    // Comes first, so that an exception leaves the form in viewing mode. m_currentId keeps the
    // previous record, which cancelling shows again.
    PrepareInsert();
    SetEditMode(true);
    fInserting = true;
    if (QWidget *w = FirstDataEdit())
        w->setFocus();
}

void TfStammdatenBrowser::btDeleteClick()
{
    if (fIsEditing || !m_readWrite || m_currentId < 0)
        return;
    if (MessageDlg(u"Wollen Sie den aktiven Datensatz löschen?"_s, mtConfirmation, mbYesNo,
                   u"Satz löschen..."_s) != mrYes)
        return;
    const int id = m_currentId;
    // Deletes the stored record before touching the list; if this raises, row, panel and
    // m_currentId stay as they were.
    DeleteDetail(id);
    // Without the flag, removing the row could make a neighbouring row load as if the user had
    // chosen it.
    m_changingSelection = true;
    m_list->EraseSingleRecord(id);
    m_list->ClearSelection();
    m_changingSelection = false;
    m_currentId = -1;
    ShowDetail(-1);
    SetEditMode(false);
}

void TfStammdatenBrowser::sbSaveClick()
{
    if (!fIsEditing)
        return;
    // an unchanged record is not written (the panel shows it as stored)
    if (!fInserting && !DetailModified()) {
        SetEditMode(false);
        return;
    }
    int id = -1;
    try {
        id = StoreDetail(fInserting);
    } catch (const EEingabeAbgelehnt &e) {
        // A refused input is an expected answer: it is shown without a trace entry, and the form
        // goes on editing. This handler must stand before the one for its base class Exception.
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    } catch (const Exception &e) {
        // The input stays in the panel and the form in edit mode, so that nothing is lost.
        TraceMsg(tkErrorSQL, 0, u"TfStammdatenBrowser.sbSaveClick(): "_s + e.Message());
        MessageDlg((fInserting ? u"Fehler beim Anlegen des Datensatzes. Bitte prüfen Sie, ob die "
                                 u"Artikelnummer doppelt vergeben wurde!"_s
                               : u"Fehler beim Speichern des Datensatzes."_s) +
                       u"\r\n\r\n"_s + e.Message(),
                   mtError, mbOK);
        return;
    }
    // Edit mode ends and the ID is set before the reload, which then selects the saved row, a new
    // one included. If the list's query does not return that record, the reload empties the panel.
    SetEditMode(false);
    m_currentId = id;
    sbRefreshClick();
}

void TfStammdatenBrowser::sbCancelClick()
{
    Cancelling = true;
    SetEditMode(false);
    try {
        // Loading the record again discards the input; after an insert with no earlier record, -1
        // gives an empty panel.
        ShowDetail(m_currentId);
    } catch (...) {
        Cancelling = false;
        throw;
    }
    Cancelling = false;
}

void TfStammdatenBrowser::sbRefreshClick()
{
    qrySelection->Close();
    qrySelection->SQL().Clear();
    qrySelection->SQL().Add(MapTableNames(SelectionSQL()));
    // Parameters can be set only once the SQL text is in place, hence after Add and before
    // Preload.
    SetSelectionParameters(*qrySelection);
    m_changingSelection = true;
    // The argument is true just while the list has no columns yet; later reloads pass false.
    m_list->Preload(m_list->ColumnCount() == 0);
    selectRow(rowOfID(m_currentId));
    m_changingSelection = false;
    // The shown record may have dropped out of the list. The panel is then emptied, except during
    // editing, where the input stays.
    if (rowOfID(m_currentId) < 0 && !fIsEditing) {
        m_currentId = -1;
        ShowDetail(-1);
    }
    // The mode does not change, but the edit button depends on the selected row, which the reload
    // may have changed.
    SetEditMode(fIsEditing);
}

void TfStammdatenBrowser::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier && fIsEditing) {
        switch (event->key()) {
        case Qt::Key_Escape:
            // Handled here, Escape ends only the editing; passed on to QDialog it would go to
            // reject().
            RunGuarded(this, u"Abbrechen"_s, [this] { sbCancelClick(); });
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            RunGuarded(this, u"Speichern"_s, [this] { sbSaveClick(); });
            return;
        default:
            break;
        }
    }
    // These keys act on records only while the list has the focus, so Delete pressed elsewhere
    // does not remove one.
    if (event->modifiers() == Qt::NoModifier && !fIsEditing && m_list->hasFocus()) {
        switch (event->key()) {
        case Qt::Key_Insert:
            RunGuarded(this, u"Neu"_s, [this] { btInsertClick(); });
            return;
        case Qt::Key_Delete:
            RunGuarded(this, u"Löschen"_s, [this] { btDeleteClick(); });
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            RunGuarded(this, u"Bearbeiten"_s, [this] { sbEditClick(); });
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

void TfStammdatenBrowser::reject()
{
    // Escape outside editing closes the form; changes are asked for first.
    bool mayClose = true;
    RunGuarded(this, u"Schließen"_s, [this, &mayClose] { mayClose = ConfirmPendingChanges(); });
    // Both are tested: if the question ends in an exception, mayClose is still true, and only
    // fIsEditing shows that input is pending.
    if (mayClose && !fIsEditing)
        QDialog::reject();
}

void TfStammdatenBrowser::mSetFieldsClick()
{
    m_list->SetPreloadAbort(true);
    TfFeldauswahl dlg(this, qrySelection.get(), m_list, lvoColumns);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Stored at once, so done() has nothing left to write, and the reload then runs with the
    // chosen fields.
    SetHKLocal(LumerantSection(), layoutKey(), m_list->BuildSaveString(false));
    ColumnsModified = false;
    sbRefreshClick();
}

void TfStammdatenBrowser::mExcelExportClick()
{
    m_list->OLEtoEXCEL(false, false, u"Liste"_s);
}

void TfStammdatenBrowser::mPrintListClick()
{
    m_list->Print(1);
}

// Accepting and rejecting a dialog both end here, which makes it the one place to store a changed
// layout.
void TfStammdatenBrowser::done(int result)
{
    if (ColumnsModified) {
        SetHKLocal(LumerantSection(), layoutKey(), m_list->BuildSaveString(false));
        ColumnsModified = false;
    }
    QDialog::done(result);
}
