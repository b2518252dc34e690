/*
 * Edits the remark of one invoice at a time in a non-modal tool window beside the invoice list.
 * GotoRec loads the text and limitLength trims it while it is typed. DBMemo1Exit writes it back
 * when the memo loses the focus, the window is deactivated or closed, or GotoRec moves on to
 * another invoice. The document's modified flag ties these steps together: typing sets it, it
 * decides whether a save is due, and loading and saving clear it. After a save setMarker updates
 * the list row, whose state image GotoRec consults before it reads anything.
 */
#include "invoicebook/forms/ufBemerkung.h"

#include "foundation/uTrace.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/Remarks.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Guard.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QCloseEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfBemerkung::TfBemerkung(QWidget *AOwner, TDBListViewPreload *LinkedListView, TDatabase &db)
    : QDialog(AOwner, Qt::Tool), fLinkedListView(LinkedListView), m_db(db)
{
    setObjectName(u"fBemerkung"_s);
    setWindowTitle(u"Bemerkung"_s);
    setModal(false);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(u"DBMemo1"_s);
    m_memo->installEventFilter(this);
    m_memo->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    resize(320, 140);
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] { limitLength(); });
    m_memo->document()->setModified(false);
    GotoRec(-1, -1);
    m_countGoToRec = 0;
}

TfBemerkung::~TfBemerkung() = default;

// Cuts the surplus from just before the cursor, where the new input ended, so that older text
// behind it survives. With 3 characters too many and the cursor at 50, the characters at 47 to 49
// go. If fewer characters than the surplus stand before the cursor, the second step cuts the rest
// from the end.
void TfBemerkung::limitLength()
{
    // Removing text emits textChanged again; the flag ends that nested call.
    if (m_limiting)
        return;
    // characterCount() includes the document's closing paragraph separator, hence the minus 1.
    const int excess = m_memo->document()->characterCount() - 1 - RemarkLength;
    if (excess <= 0)
        return;
    // what was just typed or pasted beyond the column's length is not taken
    m_limiting = true;
    QTextCursor cursor = m_memo->textCursor();
    const int end = cursor.position();
    cursor.setPosition(std::max(0, end - excess));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const QString text = m_memo->toPlainText();
    if (text.size() > RemarkLength) {
        cursor.setPosition(RemarkLength);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_memo->setTextCursor(cursor);
    m_limiting = false;
    Beep();
}

void TfBemerkung::GotoRec(int LfdNr, int Index)
{
    // Has to come before m_currentRec changes, because DBMemo1Exit saves under that number.
    if (m_memo->document()->isModified())
        DBMemo1Exit();
    m_currentRec = LfdNr;
    m_currentIndex = Index;
    bool marked = false;
    if (LfdNr != -1 && fLinkedListView) {
        const int row = rowOfCurrent();
        if (TListItem *item = row >= 0 ? fLinkedListView->Item(row) : nullptr)
            marked = item->StateIndex() == 1;
    }
    if (marked) {
        // A repeated call for the same invoice keeps the memo's text, for instance after a first
        // remark has just set the marker.
        if (m_loadedRec != LfdNr) {
            ++m_countGoToRec;
            std::optional<QString> remark;
            RunGuarded(this, u"Bemerkung lesen"_s, [&] { remark = LoadRemark(m_db, LfdNr); });
            // With signals blocked, loading a text does not run limitLength.
            m_memo->blockSignals(true);
            m_memo->setPlainText(remark.value_or(QString()));
            m_memo->blockSignals(false);
            m_loadedRec = LfdNr;
        }
        m_memo->setEnabled(true);
    } else {
        // no database access for an invoice without remark
        m_memo->blockSignals(true);
        m_memo->clear();
        m_memo->blockSignals(false);
        m_loadedRec = LfdNr;
        m_memo->setEnabled(false);
    }
    m_memo->document()->setModified(false);
}

int TfBemerkung::rowOfCurrent() const
{
    if (!fLinkedListView || m_currentRec == -1)
        return -1;
    // The remembered row is used while it still holds this LfdNr; after that the scan decides, and
    // -1 means the list has no such row.
    if (m_currentIndex >= 0 && m_currentIndex < fLinkedListView->ItemsCount() &&
        fLinkedListView->RowData(m_currentIndex) == m_currentRec)
        return m_currentIndex;
    // the list was sorted or reloaded meanwhile
    for (int r = 0; r < fLinkedListView->ItemsCount(); ++r) {
        if (fLinkedListView->RowData(r) == m_currentRec)
            return r;
    }
    return -1;
}

void TfBemerkung::FormActivate()
{
    if (m_currentRec == -1)
        return;
    // GotoRec disables the memo for an invoice without marker; enabling it here lets the user type
    // a first remark.
    m_memo->setEnabled(true);
    m_memo->setFocus();
    m_memo->moveCursor(QTextCursor::End);
}

void TfBemerkung::DBMemo1Exit()
{
    // Clears the flag on each way out, so a focus loss followed by a deactivation does not save
    // the same text twice.
    const auto clearModified = qScopeGuard([this] { m_memo->document()->setModified(false); });
    if (!m_memo->document()->isModified() || m_currentRec == -1)
        return;
    if (TraceActive)
        TraceMsg(tkSettings, 0, u"DBMemo1Exit("_s + QString::number(m_currentIndex) + u')');
    bool hasRemark = false;
    if (!RunGuarded(this, u"Bemerkung speichern"_s,
                    [&] { hasRemark = SaveRemark(m_db, m_currentRec, m_memo->toPlainText()); }))
        return;
    // The remark is already stored at this point, so a failure in the list is just traced.
    try {
        setMarker(hasRemark);
    } catch (const std::exception &e) {
        TraceMsg(tkError, 0, u"TfBemerkung.DBMemo1Exit(): "_s + ExceptionText(e));
    }
}

void TfBemerkung::setMarker(bool hasRemark)
{
    const int row = rowOfCurrent();
    if (row < 0)
        return;
    TDBListViewPreload &list = *fLinkedListView;
    // A cached list gets the marker as text through its cache, an uncached one on the item itself.
    if (list.Cached()) {
        if (TDataSetCache *cache = list.Cache(); cache && list.StateIndexCol() >= 0) {
            cache->SetAsString(row, list.StateIndexCol(), hasRemark ? u"1"_s : u"0"_s);
            list.RefreshDisplay();
        }
    } else if (TListItem *item = list.Item(row)) {
        item->SetStateIndex(hasRemark ? 1 : 0);
        list.RefreshDisplay();
    }
}

void TfBemerkung::closeEvent(QCloseEvent *event)
{
    DBMemo1Exit();
    // Ignoring the event keeps Qt from closing the window; it is hidden instead and can be shown
    // again.
    event->ignore();
    hide();
    if (OnHidden)
        OnHidden();
}

void TfBemerkung::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfBemerkung::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            DBMemo1Exit();
    }
}

void TfBemerkung::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
    FormActivate();
}

bool TfBemerkung::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && watched == m_memo)
        DBMemo1Exit();
    // a disabled memo gets no mouse events itself: its window does (mousePressEvent)
    return QDialog::eventFilter(watched, event);
}
