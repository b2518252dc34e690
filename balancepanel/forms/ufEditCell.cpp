/*
 * Edits one cell's text in place while the caller waits. EditCellInView finds or creates the
 * editor among the view's children, sets its font and place, and hands over to RunCellEditor,
 * which shows it and runs a nested event loop. Keys and focus loss reach the event filter, which
 * ends the edit through Finish; the Finished signal then stops the loop. Result and text are read
 * from the editor afterwards, provided the view still exists.
 */
#include "balancepanel/forms/ufEditCell.h"

#include "balancepanel/forms/cDBMemoLimit.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>

using namespace Qt::Literals::StringLiterals;

TfEditCell::TfEditCell(QWidget *parent) : QFrame(parent)
{
    setObjectName(u"TfEditCell"_s);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    Memo1 = new TMemoLimitVScroll(this);
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->SetTrimEmptyLines(true);
    // The memo has the focus, so its keys must be caught here before it handles them itself.
    Memo1->installEventFilter(this);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TfEditCell::AdjustHeight);
    hide();
}

QString TfEditCell::Text() const
{
    QString text = Memo1->toPlainText();
    text.replace(u'\n', u"\r\n"_s);
    return text;
}

void TfEditCell::SetText(const QString &text)
{
    QString plain = text;
    // Pairs go first: replacing single CRs first would turn "a\r\nb" into two line breaks.
    plain.replace(u"\r\n"_s, u"\n"_s);
    plain.replace(u'\r', u'\n');
    Memo1->setPlainText(plain);
}

void TfEditCell::showEvent(QShowEvent *event)
{
    // The editor is reused, so each showing clears the last outcome; with fFinished still set,
    // Finish would do nothing and the edit could not end.
    fResult = erLeft;
    fFinished = false;
    Memo1->selectAll();
    QFrame::showEvent(event);
    AdjustHeight();
}

void TfEditCell::AdjustHeight()
{
    // With a minimum of 20, a text height of 10 gives 16 and stays at 20, while 30 grows to 36.
    const int height = std::max(fMinHeight, Memo1->GetTextHeight() + 6);
    resize(width(), height);
    Memo1->setGeometry(contentsRect());
}

void TfEditCell::Finish(int result)
{
    // The first ending stands: an erLeft still queued from a focus loss cannot overwrite an Enter
    // or Esc.
    if (fFinished)
        return;
    fFinished = true;
    fResult = result;
    hide();
    Q_EMIT Finished();
}

bool TfEditCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Memo1)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Masking drops the keypad modifier, so Enter on the number pad counts as unmodified too.
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (mods == Qt::NoModifier) {
            if (enter || key->key() == Qt::Key_PageDown) {
                Finish(erAccepted);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                Finish(erCancelled);
                return true;
            }
        }
        if (enter) {
            // only Ctrl+Enter breaks the line; Shift+Enter would insert a line separator
            if (mods == Qt::ControlModifier)
                Memo1->insertPlainText(u"\n"_s);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // the memo's own context menu is no leaving
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && isVisible()) {
            // let the memo trim its text first, then end the edit
            QMetaObject::invokeMethod(
                this, [this] { Finish(erLeft); }, Qt::QueuedConnection);
        }
    }
    return QFrame::eventFilter(watched, event);
}

void PlaceCellEditor(TfEditCell &Editor, const QPoint &Point, int Width, int Height)
{
    Editor.fMinHeight = Height;
    Editor.setGeometry(QRect(Point, QSize(Width, Height)));
    Editor.Memo1->setGeometry(Editor.contentsRect());
}

bool RunCellEditor(TfEditCell &Editor, QString &Text, bool CaretAtEnd)
{
    // The nested loop can run code that destroys the view and the editor with it; both pointers
    // then turn null.
    QPointer<TfEditCell> editor(&Editor);
    QPointer<QWidget> owner = Editor.parentWidget();
    Editor.fEditing = true;
    Editor.SetText(Text);
    Editor.show();
    Editor.raise();
    Editor.Memo()->setFocus(Qt::OtherFocusReason);
    // This must follow show(), because showEvent selects the whole text.
    if (CaretAtEnd)
        Editor.Memo()->moveCursor(QTextCursor::End);
    else
        Editor.Memo()->selectAll();
    QEventLoop loop;
    QObject::connect(&Editor, &TfEditCell::Finished, &loop, &QEventLoop::quit);
    QObject::connect(&Editor, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    // Checked before Editor is touched again; Text keeps the caller's value.
    if (!editor)
        return false; // the view went away while its cell was edited
    Editor.fEditing = false;
    const bool accepted = Editor.Result() != TfEditCell::erCancelled;
    if (accepted)
        Text = Editor.Text();
    Editor.hide();
    QWidget *focus = QApplication::focusWidget();
    if (owner && (!focus || focus == Editor.Memo() || Editor.isAncestorOf(focus)))
        owner->setFocus(Qt::OtherFocusReason);
    return accepted;
}

bool EditCellInView(QWidget &View, const QRect &Cell, const TBalanceGrid::TCellEditRequest &Request,
                    QString &Text)
{
    // the view owns the editor, so an editor never outlives it
    auto *editor = View.findChild<TfEditCell *>(u"TfEditCell"_s, Qt::FindDirectChildrenOnly);
    if (editor && editor->Editing())
        return false;
    if (!editor)
        editor = new TfEditCell(&View);
    // Set on every edit, or a reused editor would keep the font of an earlier row.
    QFont font = View.font();
    if (Request.Font)
        font = *Request.Font;
    editor->Memo()->setFont(font);
    if (Request.Beside) {
        // 200 x 200 beside the cell: right of it, or left when there is no room
        QPoint at(Cell.right() + 1 + 5, Cell.top());
        // In a view 500 wide, a cell from 250 to 349 gives x = 355; 555 exceeds 500, so x becomes
        // 45 and the editor ends at 244, again 5 pixels from the cell.
        if (at.x() + 200 > View.width())
            at.setX(Cell.left() - 205);
        PlaceCellEditor(*editor, at, 200, 200);
    } else {
        PlaceCellEditor(*editor, Cell.topLeft(), Cell.width(), Cell.height());
    }
    // a key typed on the cell starts the text, and typing goes on after it
    const bool typed = !Request.Typed.isEmpty();
    // Works on a copy: typing "7" over "120" starts with "7", and Esc still leaves "120" in Text.
    QString text = typed ? Request.Typed : Text;
    const bool accepted = RunCellEditor(*editor, text, typed);
    if (accepted)
        Text = text;
    return accepted;
}
