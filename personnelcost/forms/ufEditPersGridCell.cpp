/*
 * Lays a frameless input line with two buttons over a grid cell. PlaceAt sets size and position,
 * and LayoutControls divides the width, both there and on each resize.
 */
#include "personnelcost/forms/ufEditPersGridCell.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace Qt::Literals::StringLiterals;

TfEditPersGridCell::TfEditPersGridCell(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"fEditPersGridCell"_s);
    Memo1 = new QLineEdit(this);
    Memo1->setObjectName(u"Memo1"_s);
    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setDefault(true);
    btCancel = new QPushButton(u"Abbrechen"_s, this);
    btCancel->setObjectName(u"btCancel"_s);
    btCancel->setAutoDefault(false);
    for (QPushButton *b : {btOK, btCancel})
        b->setFixedWidth(qMax(b->sizeHint().width(), 70));
    // The extra 8 pixels are the 4 above and below the controls; LayoutControls subtracts the same
    // 8.
    setFixedHeight(qMax(Memo1->sizeHint().height(), btOK->sizeHint().height()) + 8);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfEditPersGridCell::PlaceAt(const QPoint &Point, int Width, const QRect &Bounds)
{
    // With Width 100 and two 80 pixel buttons the form is 268 wide. LayoutControls then puts
    // cancel at 184, OK at 104 and the memo at 4 with width 96.
    const int width = Width + btOK->width() + btCancel->width() + 8;
    resize(width, height());
    LayoutControls(); // a hidden form gets its resize event only when shown
    QPoint p = Point;
    if (Bounds.isValid()) {
        // Only the right edge is checked: with bounds from 0 to 1000, a 268 wide form at 900 moves
        // to 728.
        const int right = Bounds.x() + Bounds.width() - 4;
        if (p.x() + width > right)
            p.setX(right - width);
    }
    move(p);
}

void TfEditPersGridCell::resizeEvent(QResizeEvent *event)
{
    LayoutControls();
    QDialog::resizeEvent(event);
}

void TfEditPersGridCell::LayoutControls()
{
    const int h = height() - 8;
    btCancel->setGeometry(width() - 4 - btCancel->width(), 4, btCancel->width(), h);
    btOK->setGeometry(btCancel->x() - btOK->width(), 4, btOK->width(), h);
    Memo1->setGeometry(4, 4, qMax(10, btOK->x() - 8), h);
}

void TfEditPersGridCell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_PageDown && event->modifiers() == Qt::NoModifier) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
