/*
 * Lets the user reorder, show and hide a list's columns on a copy: the constructor fills a second
 * list with one row per column, and keys, menu and mouse change only those rows. Each row carries
 * its column index as data, which ties it to its column wherever it is moved. btOKClick alone
 * writes back to the parent list, reading the order from the row positions and the visibility from
 * the marks. The mouse drag is tracked in eventFilter and ends in dblListViewColumnsDragDrop.
 */
#include "ui/DBListView_MoveColumns.h"

#include "foundation/uTrace.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The mark is plain cell text: setMark writes this string and marked compares with it, so both
// must use the same constant.
const QString kVisible = u"ja"_s;

} // namespace

// AOwner may be null: the dialog then has no parent window, its list stays empty and btOKClick
// returns without doing anything.
TfDBListView_MoveColumns::TfDBListView_MoveColumns(TDBListViewPreload *AOwner)
    : QDialog(AOwner ? AOwner->window() : nullptr), fParentListView(AOwner)
{
    setObjectName(u"fDBListView_MoveColumns"_s);
    setWindowTitle(u"Spalten verschieben"_s);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    dblListViewColumns = new TDBListViewPreload(this);
    dblListViewColumns->setObjectName(u"dblListViewColumns"_s);
    // The row order is the result btOKClick reads, so the list gets no sort column and no column
    // clicks that could rearrange it.
    dblListViewColumns->SetColumnClick(false);
    dblListViewColumns->SetSortColumn(-1);
    dblListViewColumns->SetSortColType(sctNone);
    dblListViewColumns->SetReadOnly(true);
    TListColumn *names = dblListViewColumns->AddColumn();
    names->SetCaption(u"Spalten"_s);
    names->SetWidth(125);
    TListColumn *marks = dblListViewColumns->AddColumn();
    marks->SetCaption(u"sichtbar"_s);
    marks->SetWidth(60);
    dblListViewColumns->horizontalHeader()->setStretchLastSection(true);
    // Mouse events of a scroll area arrive at its viewport, so a filter on the list itself would
    // not see them.
    dblListViewColumns->viewport()->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    pAllVisible = PopupMenu1->addAction(u"alle Felder &sichtbar machen"_s);
    pAllVisible->setObjectName(u"pAllVisible"_s);
    pAllInvisible = PopupMenu1->addAction(u"alle Felder &unsichtbar machen"_s);
    pAllInvisible->setObjectName(u"pAllInvisible"_s);
    PopupMenu1->addSeparator();
    pMoveTop = PopupMenu1->addAction(u"Feld an den &Anfang stellen"_s);
    pMoveTop->setObjectName(u"pMoveTop"_s);
    pMoveBottom = PopupMenu1->addAction(u"Feld ans &Ende stellen"_s);
    pMoveBottom->setObjectName(u"pMoveBottom"_s);
    dblListViewColumns->SetPopupMenu(PopupMenu1);
    // Both actions share one handler, which tells them apart by the action passed as sender; the
    // next pair works the same way.
    for (QAction *action : {pAllVisible, pAllInvisible})
        connect(action, &QAction::triggered, this, [this, action] {
            RunGuarded(this, action->text(), [&] { pAllInvisibleClick(action); });
        });
    for (QAction *action : {pMoveTop, pMoveBottom})
        connect(action, &QAction::triggered, this, [this, action] {
            RunGuarded(this, action->text(), [&] { pMoveTopClick(action); });
        });

    dblListViewColumns->OnKey_Enter = [this](TDBListViewPreload &) {
        dblListViewColumnsKey_DblClick();
    };
    dblListViewColumns->OnKey_DblClick = [this](TDBListViewPreload &) {
        dblListViewColumnsKey_DblClick();
    };
    dblListViewColumns->OnKey_Insert = [this](TDBListViewPreload &) {
        dblListViewColumnsKey_Insert();
    };
    dblListViewColumns->OnKey_Delete = [this](TDBListViewPreload &) {
        dblListViewColumnsKey_Delete();
    };

    Panel3 = new QWidget(this);
    Panel3->setObjectName(u"Panel3"_s);
    Panel3->setFixedHeight(35);
    btOK = new QPushButton(u"OK"_s, Panel3);
    btOK->setObjectName(u"btOK"_s);
    btOK->setProperty("modalResult", mrOk);
    btCancel = new QPushButton(u"Abbrechen"_s, Panel3);
    btCancel->setObjectName(u"btCancel"_s);
    btCancel->setProperty("modalResult", mrCancel);
    // QDialog lets Enter press an auto-default button. With that off, Enter stays free for
    // switching the mark in the list.
    for (QPushButton *button : {btOK, btCancel})
        button->setAutoDefault(false);
    // The dialog closes with mrOk only when RunGuarded returns true; otherwise it stays open with
    // the user's rows.
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (RunGuarded(this, u"Spalten verschieben"_s, [this] { btOKClick(); }))
            done(mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto *buttons = new QHBoxLayout(Panel3);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    layout->addWidget(dblListViewColumns);
    layout->addWidget(Panel3);
    setFixedSize(230, 371);

    // one row per column, in the order the header shows them
    if (fParentListView) {
        // p is a position in the header, c the column shown there. Width 0 is what counts as
        // hidden, and c is stored as the row's data because the row number stops matching it after
        // the first move.
        for (int p = 0; p < fParentListView->ColumnCount(); ++p) {
            const int c = fParentListView->ColtoOA(p);
            TListItem *row = dblListViewColumns->AddNewItem();
            row->SetCaption(fParentListView->GetHeaderCaption(c));
            row->SetSubItems({fParentListView->GetColumnWidth(c) != 0 ? kVisible : QString()});
            row->SetData(c);
        }
    }
    // One row is selected from the start, so the keys and the menu have something to act on at
    // once.
    if (dblListViewColumns->ItemsCount() > 0) {
        dblListViewColumns->SetFocusedRow(0);
        dblListViewColumns->SetRowSelected(0, true);
    }
    dblListViewColumns->setFocus(Qt::OtherFocusReason);
}

TfDBListView_MoveColumns::~TfDBListView_MoveColumns() = default;

bool TfDBListView_MoveColumns::marked(int row) const
{
    return dblListViewColumns->GetCellText(1, row) == kVisible;
}

void TfDBListView_MoveColumns::setMark(int row, bool visible)
{
    dblListViewColumns->SetCellText(1, row, visible ? kVisible : QString());
}

// Like the Insert and Delete handlers, this does nothing when SelectedRow gives a negative number.
void TfDBListView_MoveColumns::dblListViewColumnsKey_DblClick()
{
    const int row = dblListViewColumns->SelectedRow();
    if (row >= 0)
        setMark(row, !marked(row));
}

void TfDBListView_MoveColumns::dblListViewColumnsKey_Delete()
{
    const int row = dblListViewColumns->SelectedRow();
    if (row >= 0)
        setMark(row, false);
}

void TfDBListView_MoveColumns::dblListViewColumnsKey_Insert()
{
    const int row = dblListViewColumns->SelectedRow();
    if (row >= 0)
        setMark(row, true);
}

// rowAt gives -1 below the last row. Move gets that value as it is, while the selection needs a
// real index: with five rows a drop below them selects row 4.
void TfDBListView_MoveColumns::dblListViewColumnsDragDrop(int source, const QPoint &at)
{
    if (source < 0 || source >= dblListViewColumns->ItemsCount())
        return;
    const int target = dblListViewColumns->rowAt(at.y());
    dblListViewColumns->Move(source, target);
    const int now = target >= 0 ? target : dblListViewColumns->ItemsCount() - 1;
    dblListViewColumns->ClearSelection();
    dblListViewColumns->SetFocusedRow(now);
    dblListViewColumns->SetRowSelected(now, true);
}

void TfDBListView_MoveColumns::pAllInvisibleClick(QAction *sender)
{
    // The comparison serves both actions: it is true for pAllVisible and false for pAllInvisible,
    // which clears the marks.
    for (int r = 0; r < dblListViewColumns->ItemsCount(); ++r)
        setMark(r, sender == pAllVisible);
}

void TfDBListView_MoveColumns::pMoveTopClick(QAction *sender)
{
    const int row = dblListViewColumns->SelectedRow();
    if (row < 0)
        return;
    // With five rows the target is 0 for pMoveTop and 4 for pMoveBottom; the selection then goes
    // along with the moved row, so the action can be followed by a key on the same field.
    const int target = sender == pMoveTop ? 0 : dblListViewColumns->ItemsCount() - 1;
    dblListViewColumns->Move(row, target);
    dblListViewColumns->ClearSelection();
    dblListViewColumns->SetFocusedRow(target);
    dblListViewColumns->SetRowSelected(target, true);
}

void TfDBListView_MoveColumns::btOKClick()
{
    TDBListViewPreload *parent = fParentListView;
    if (!parent)
        return;
    parent->ItemsBeginUpdate();
    // The guard pairs ItemsBeginUpdate with ItemsEndUpdate even when a step below throws, and
    // repaints the list afterwards.
    auto endUpdate = qScopeGuard([parent] {
        parent->ItemsEndUpdate();
        parent->viewport()->update();
    });
    // The present order is fetched first because the loop overwrites only as many entries as there
    // are rows. Rows carrying columns 2, 0, 1 give an order that starts 2, 0, 1, so column 2 is
    // shown first.
    TManyIntegers order;
    parent->GetOrderArray(order);
    for (int r = 0; r < dblListViewColumns->ItemsCount(); ++r) {
        const int c = int(dblListViewColumns->RowData(r));
        order[std::size_t(r)] = c;
        // A visible column keeps its width; 100 is set only where the width was 0. Hiding
        // overwrites the old width, so a column 80 wide that is hidden and later marked again
        // comes back with 100.
        if (!marked(r)) {
            parent->SetColumnWidth(c, 0);
        } else if (parent->GetColumnWidth(c) == 0) {
            parent->SetColumnWidth(c, 100);
        }
        TraceMsg(tkSettings, 0,
                 Format(u"TfDBListView_MoveColumns.btOKClick(): Field=%d; Col=%d; Width=%d"_s,
                        {c, r, parent->GetColumnWidth(c)}));
    }
    parent->SetOrderArray(order);
    // Set on each OK, even if neither order nor marks were changed.
    parent->SetHeaderModified(true);
}

// The filter only watches: it passes each event on, so the list goes on handling presses and moves
// itself during a drag.
bool TfDBListView_MoveColumns::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != dblListViewColumns->viewport())
        return QDialog::eventFilter(watched, event);
    // A row is dragged within the list; the selection follows the mouse while it moves.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressAt = mouse->position().toPoint();
            // A press below the rows gives -1, and no drag can start from it.
            m_dragSource = dblListViewColumns->rowAt(m_pressAt.y());
            m_dragging = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press becomes a drag only after enough movement, so a slightly shaky click moves
        // nothing. With a drag distance of 10, going 4 right and 5 down is 9 and still a click; 5
        // and 5 starts the drag.
        if (m_dragSource >= 0 && (mouse->buttons() & Qt::LeftButton) && !m_dragging &&
            (mouse->position().toPoint() - m_pressAt).manhattanLength() >=
                QApplication::startDragDistance()) {
            m_dragging = true;
            dblListViewColumns->viewport()->setCursor(Qt::DragMoveCursor);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Releasing another button leaves a running left-button drag untouched.
        if (mouse->button() != Qt::LeftButton)
            break;
        // The drag state is copied and reset before the drop runs, so no drag is left pending
        // whatever the drop does. A release without a drag ends here as a plain click.
        const bool dropped = m_dragging;
        const int source = m_dragSource;
        m_dragging = false;
        m_dragSource = -1;
        if (!dropped)
            break;
        dblListViewColumns->viewport()->unsetCursor();
        RunGuarded(this, u"Spalte verschieben"_s,
                   [&] { dblListViewColumnsDragDrop(source, mouse->position().toPoint()); });
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The list's own entry to the dialog.
bool TDBListViewPreload::DlgMoveColumns()
{
    // When exec returns after OK, btOKClick has already changed this list; the result only tells
    // the caller whether that happened.
    TfDBListView_MoveColumns dialog(this);
    return dialog.exec() == mrOk;
}
