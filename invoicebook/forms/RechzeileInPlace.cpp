/*
 * Edits one list row in a child widget: the constructor lays out geometry and buttons, ShowModal
 * runs a local event loop, and an event filter on the whole application decides which input gets
 * through meanwhile. A key goes to EditorKey first, then to the default handling of F3, Escape and
 * Return; a field that loses the focus is reported to ControlExit, the hook of the derived
 * editors. A set m_loop marks the editor as running. Cancel compares the fields with the snapshot
 * ShowModal took, and Done stores the result and ends the loop.
 */
#include "invoicebook/forms/RechzeileInPlace.h"

#include "platform/Dialogs.h"
#include "ui/KeyboardNavigation.h"

#include <QtCore/QEventLoop>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>

using namespace Qt::Literals::StringLiterals;

TRechzeileInPlace::TRechzeileInPlace(QWidget *owner, const QRect &ButtonRectOK,
                                     const QRect &ButtonRectCancel, const QRect &FrameRect)
    : QWidget(owner)
{
    // The row's top-left corner becomes the widget's origin, so the owner's rectangles are shifted
    // by -origin: with the row at (10, 100), a button at (400, 500) ends up at (390, 400).
    const QPoint origin = FrameRect.topLeft();
    const int bottom = std::max(FrameRect.bottom(), ButtonRectCancel.bottom());
    const int right = std::max({FrameRect.right(), ButtonRectOK.right(), ButtonRectCancel.right()});
    setGeometry(QRect(origin, QPoint(right, bottom)));
    m_row = FrameRect.translated(-origin);
    const QRect ok = ButtonRectOK.translated(-origin);
    const QRect cancel = ButtonRectCancel.translated(-origin);
    setMask(QRegion(m_row) + QRegion(ok) + QRegion(cancel));
    setAutoFillBackground(true);

    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btCancel = new QPushButton(u"X"_s, this);
    btCancel->setObjectName(u"btCancel"_s);
    btCancel->setToolTip(u"Abbrechen"_s);
    // Half the row at most, so the buttons stay on its first text line: a row of 32 pixels gives
    // min(20, 16) = 16.
    const int h = std::min(20, m_row.height() / 2);
    btCancel->setGeometry(m_row.right() - 24, m_row.top() + 1, 22, h);
    btOK->setGeometry(m_row.right() - 60, m_row.top() + 1, 34, h);
    btOK2 = new QPushButton(u"Speichern"_s, this);
    btOK2->setObjectName(u"btOK2"_s);
    btOK2->setGeometry(ok);
    btCancel2 = new QPushButton(u"Abbrechen"_s, this);
    btCancel2->setObjectName(u"btCancel2"_s);
    btCancel2->setGeometry(cancel);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btOK2, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(btCancel2, &QPushButton::clicked, this, [this] { Cancel(); });
    btCancel2->installEventFilter(this);
    hide();
}

TRechzeileInPlace::~TRechzeileInPlace()
{
    // A widget destroyed while its loop runs still has to end that loop, or ShowModal would never
    // return.
    if (m_loop)
        m_loop->exit(mrCancel);
}

int TRechzeileInPlace::ShowModal()
{
    // the invoice editor's own keys wait while the line is edited
    QList<TKeybNav *> navs;
    if (parentWidget())
        navs = parentWidget()->window()->findChildren<TKeybNav *>(QString(),
                                                                  Qt::FindDirectChildrenOnly);
    // A navigator that was inactive before must stay inactive afterwards, so each one's state is
    // kept beside it, by index.
    QList<bool> wasActive;
    for (TKeybNav *nav : navs) {
        wasActive << nav->Active();
        nav->SetActive(false);
    }
    m_result = mrNone;
    // a text longer than its field shows its start, as it is read
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setCursorPosition(0);
    show();
    raise();
    // Taken before the first input can arrive; Cancel detects a change by comparing against this.
    m_shownTexts = fieldTexts();
    qApp->installEventFilter(this);
    if (QWidget *first = FirstControl())
        first->setFocus(Qt::OtherFocusReason);
    QEventLoop loop;
    m_loop = &loop;
    const QPointer<TRechzeileInPlace> self(this);
    loop.exec();
    // The widget was deleted during the loop: no member may be read any more.
    if (!self)
        return mrCancel;
    m_loop = nullptr;
    qApp->removeEventFilter(this);
    hide();
    for (int i = 0; i < navs.size(); ++i)
        navs[i]->SetActive(wasActive[i]);
    // A loop that ended without Done leaves mrNone behind, which counts as a cancel.
    return m_result == mrNone ? int(mrCancel) : m_result;
}

void TRechzeileInPlace::Done(int result)
{
    // Set before the loop ends, because ShowModal returns this member and not the loop's exit
    // code.
    m_result = result;
    if (m_loop)
        m_loop->exit(result);
}

QStringList TRechzeileInPlace::fieldTexts() const
{
    QStringList texts;
    for (const QLineEdit *edit : findChildren<QLineEdit *>()) {
        // a combo box's own edit is its current text below
        if (!qobject_cast<QComboBox *>(edit->parentWidget()))
            texts << edit->objectName() + u'=' + edit->text();
    }
    for (const QComboBox *combo : findChildren<QComboBox *>())
        texts << combo->objectName() + u'=' + combo->currentText();
    return texts;
}

void TRechzeileInPlace::Cancel()
{
    // what was typed into the line is not dropped by one key without asking
    if (fieldTexts() != m_shownTexts &&
        MessageDlg(u"Die Zeile wurde verändert und ist nicht übernommen. Wollen Sie die "
                   u"Änderungen verwerfen?"_s,
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    Done(mrCancel);
}

bool TRechzeileInPlace::EditorKey(QWidget *, QKeyEvent *)
{
    return false;
}

void TRechzeileInPlace::ControlExit(QWidget *, QWidget *) {}

bool TRechzeileInPlace::MovingToCancel(QWidget *next) const
{
    return next && (next == btCancel || next == btCancel2);
}

void TRechzeileInPlace::FocusNext(QWidget *from)
{
    QWidget *w = from ? from : this;
    // The focus chain is a ring. Coming back to from ends the round; with no from, only the
    // counter stops the walk.
    for (int guard = 0; guard < 200; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == from)
            return;
        // The two buttons over the invoice editor's own are skipped: they repeat btOK and
        // btCancel, so Return would visit each action twice.
        if (w != this && isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this) &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w != btOK2 && w != btCancel2) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TRechzeileInPlace::Refuse(QWidget *field, const QString &hint)
{
    if (field && field->isEnabled() && field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
    m_hinweis = hint;
    if (!hint.isEmpty() && field && field->isVisible())
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), hint, field);
    Beep();
}

bool TRechzeileInPlace::inEditor(QObject *o) const
{
    auto *w = qobject_cast<QWidget *>(o);
    return w && (w == this || isAncestorOf(w));
}

bool TRechzeileInPlace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == btCancel2 && event->type() == QEvent::FocusIn) {
        btCancel->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // btCancel2 keeps this filter for good, so events also arrive while no loop runs; they go the
    // ordinary way.
    if (!m_loop)
        return QWidget::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    const bool ownWindow = w && parentWidget() && w->window() == parentWidget()->window();
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!ownWindow)
            break;
        if (!inEditor(watched))
            return true;
        auto *key = static_cast<QKeyEvent *>(event);
        if (EditorKey(w, key))
            return true;
        // Enter on the number pad carries KeypadModifier and has to count as unmodified.
        const bool plain =
            key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        if (key->key() == Qt::Key_F3 && plain) {
            // the field being typed in is confirmed first, as leaving it would
            if (w != this && w != btOK && w != btCancel)
                ControlExit(w, btOK);
            btOKClick();
            return true;
        }
        if (key->key() == Qt::Key_Escape && plain) {
            Cancel();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
            if (auto *button = qobject_cast<QPushButton *>(w))
                button->click();
            else
                FocusNext(w);
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        if (ownWindow && !inEditor(watched))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // only the line takes clicks while it is edited
        if (ownWindow && !inEditor(watched))
            return true;
        break;
    case QEvent::FocusOut: {
        if (!inEditor(watched) || watched == this)
            break;
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A popup or another window takes the focus only for a while. The field is not left by
        // that, so its exit handling must not run.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            break;
        QWidget *next = QApplication::focusWidget();
        // When the focus widget is still the control being left, no successor is known and
        // ControlExit gets nullptr.
        if (next == w)
            next = nullptr;
        ControlExit(w, next);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TRechzeileInPlace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Highlight));
    // A one-pixel pen draws the right and bottom edge just outside the given size, hence one pixel
    // less each way.
    p.drawRect(m_row.adjusted(0, 0, -1, -1));
}
