/*
 * Lets the user pick one name from a sorted pop-up list. eventFilter catches the confirming and
 * cancelling keys before the list box handles them, and SelectedName gives a name only once the
 * dialog was accepted.
 */
#include "ui/ufStringWithParams.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfStringWithParams::TfStringWithParams(const QStringList &Names, QWidget *AOwner)
    : QDialog(AOwner, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(u"fStringWithParams"_s);
    setWindowTitle(u"Parameter"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fListBox = new QListWidget(this);
    fListBox->setObjectName(u"lbParams"_s);
    fListBox->setSortingEnabled(true);
    fListBox->addItem(u"---"_s);
    fListBox->addItems(Names);
    fListBox->sortItems();
    fListBox->setCurrentRow(0);
    fListBox->installEventFilter(this);
    layout->addWidget(fListBox);
    connect(fListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    const int lineHeight = fListBox->fontMetrics().height();
    // Three names make four entries; at a line height of 16 that is 4 * 16 + 5 = 69 high. The
    // width is at least 120.
    resize(qMax(120, fListBox->sizeHintForColumn(0) + 24), fListBox->count() * lineHeight + 5);
}

QString TfStringWithParams::SelectedName() const
{
    // Row 0 counts as the "---" entry and -1 means no current row; both give an empty name.
    if (result() != QDialog::Accepted || fListBox->currentRow() <= 0)
        return QString();
    return fListBox->currentItem()->text();
}

bool TfStringWithParams::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fListBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
