/*
 * Ends the editing of one row through done(), with mrOk or mrCancel as the result. The callback
 * given to TKeybNav hands key presses to FormKeyDown, where Page Down calls done() directly and
 * Escape clicks the Cancel button. The constructor sizes the form and then reads Lineheight from
 * it; resizeEvent places the buttons by that value. DateChange stands apart from this and works
 * only on the edit it is given.
 */
#include "ui/ufInPlaceLineEdit.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "ui/KeyboardNavigation.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDesignWidth = 223;
constexpr int kDesignHeight = 21;

// The buttons' pictures: a green tick and a red cross.
QIcon drawnIcon(bool tick)
{
    // Drawn at 32 by 32 and scaled down by the icon: at a line height of 21 the buttons ask for 13
    // by 13.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (tick) {
        QPainterPath path;
        path.moveTo(6, 17);
        path.lineTo(13, 24);
        path.lineTo(26, 8);
        p.setPen(QPen(QColor(0, 128, 0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    } else {
        p.setPen(QPen(QColor(200, 0, 0), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
    }
    // p lives until the function returns, so painting is ended by hand before the icon takes the
    // pixmap.
    p.end();
    return QIcon(pixmap);
}

// Without a focus policy the button leaves the focus in the field when it is clicked. The
// modalResult property only records the result; the clicked connections in the constructor end the
// form.
QToolButton *makeButton(QWidget *form, const QString &name, bool ok, const QString &hint)
{
    auto *button = new QToolButton(form);
    button->setObjectName(name);
    button->setIcon(drawnIcon(ok));
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setProperty("modalResult", ok ? mrOk : mrCancel);
    button->resize(kDesignHeight, kDesignHeight);
    return button;
}

} // namespace

TfInPlaceLineEdit::TfInPlaceLineEdit(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"fInPlaceLineEdit"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192)); // silver
    setPalette(pal);
    btOK = makeButton(this, u"btOK"_s, true, u"Änderungen speichern"_s);
    btCancel = makeButton(this, u"btCancel"_s, false,
                          u"Bearbeitung abbrechen und die Änderungen verwerfen"_s);
    connect(btOK, &QToolButton::clicked, this, [this] { done(mrOk); });
    connect(btCancel, &QToolButton::clicked, this, [this] { done(mrCancel); });

    KeybNav1 = new TKeybNav(this);
    KeybNav1->setObjectName(u"KeybNav1"_s);
    KeybNav1->SetActive(true);
    KeybNav1->SetCaptureESC(false);
    KeybNav1->SetNextAsOK(false);
    KeybNav1->SetOnFormKeyDown(
        [this](QObject *, int &key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TfInPlaceLineEdit::ApplicationStateChanged);

    resize(kDesignWidth, kDesignHeight);
    // resizeEvent does not update this value, so the buttons keep the height of one line when the
    // form grows taller.
    Lineheight = height();
}

TfInPlaceLineEdit::~TfInPlaceLineEdit() = default;

void TfInPlaceLineEdit::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // square buttons on the last line, Cancel at the right edge and OK beside it
    const int side = Lineheight;
    // A form 300 wide and 42 high with a Lineheight of 21 gives top 21, Cancel at x 279 and OK at
    // x 258.
    const int top = height() - side;
    btCancel->setGeometry(width() - side, top, side, side);
    btOK->setGeometry(width() - 2 * side, top, side, side);
    btOK->setIconSize(QSize(side - 8, side - 8));
    btCancel->setIconSize(QSize(side - 8, side - 8));
}

void TfInPlaceLineEdit::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // a thin frame, so that the form stands out from the list below it
    QPainter p(this);
    p.setPen(QColor(96, 96, 96));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfInPlaceLineEdit::FormKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // Page Down with Shift, Ctrl or Alt is left alone. key is a reference, so the zero reaches the
    // caller.
    if (key == Qt::Key_PageDown &&
        !(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        key = 0;
        done(mrOk);
    } else if (key == Qt::Key_Escape) {
        key = 0;
        btCancel->click();
    }
}

// The mrNone test lets through only a form without a result, so an answer already given is not
// overwritten.
void TfInPlaceLineEdit::ApplicationStateChanged(Qt::ApplicationState state)
{
    // another program became active: the row is not left half edited
    if (state != Qt::ApplicationActive && isVisible() && result() == mrNone)
        done(mrCancel);
}

void TfInPlaceLineEdit::DateChange(QLineEdit *edit)
{
    // Only after two digits: a day or month typed with one digit and its own point
    // ("2.1", "24.1.2") gets no second point.
    const QString text = edit->text();
    // The caret must stand at the end, so corrections in the middle of the text get no point.
    // Deleting back to "24." or "24.12." changes nothing either, because the last character is
    // then the point itself.
    const int caret = edit->cursorPosition();
    if (text.size() == 3 && caret == 3 && text[2] != u'.' && text[1] != u'.') {
        edit->setText(text.left(2) + u'.' + text[2]);
        edit->setCursorPosition(4);
    } else if (text.size() == 6 && caret == 6 && text[5] != u'.' && text[4] != u'.') {
        edit->setText(text.left(5) + u'.' + text[5]);
        edit->setCursorPosition(7);
    }
}
