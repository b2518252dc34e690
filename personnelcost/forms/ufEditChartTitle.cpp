/*
 * Edits a title of several lines in a memo and hands it back through Execute. Inside the memo
 * lines end with "\n", outside with "\r\n", and SetTitle and Title convert between the two. Page
 * Down is caught in two places, since the memo would otherwise use it for scrolling.
 */
#include "personnelcost/forms/ufEditChartTitle.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfEditChartTitle::TfEditChartTitle(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"fEditChartTitle"_s);
    setWindowTitle(u"Diagrammtitel bearbeiten"_s);
    resize(520, 220);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(u"Memo1"_s);
    QFont bold = Memo1->font();
    bold.setBold(true);
    Memo1->setFont(bold);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    btOK = new QPushButton(u"Änderungen speichern [Bild runter]"_s, this);
    btOK->setObjectName(u"btOK"_s);
    BitBtn1 = new QPushButton(u"Änderungen verwerfen [ESC]"_s, this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    // Push buttons in a QDialog are auto-default unless told otherwise; switched off, neither is
    // pressed by Return.
    btOK->setAutoDefault(false);
    BitBtn1->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // Return makes a new title line; Page Down keeps the changes, also inside the memo
    Memo1->installEventFilter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
}

void TfEditChartTitle::SetTitle(const QString &title)
{
    QString text = title;
    // "A\r\nB" becomes "A\nB" here and "A\r\nB" again in Title; a title that came with plain "\n"
    // also returns with "\r\n".
    text.replace(u"\r\n"_s, u"\n"_s);
    Memo1->setPlainText(text);
}

QString TfEditChartTitle::Title() const
{
    return Memo1->toPlainText().replace(u'\n', u"\r\n"_s);
}

bool TfEditChartTitle::Execute(QWidget *parent, QString &title)
{
    TfEditChartTitle dlg(parent);
    dlg.SetTitle(title);
    // On cancel the caller's title stays untouched.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    title = dlg.Title();
    return true;
}

bool TfEditChartTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_PageDown) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Serves Page Down when a button has the focus; other keys go on to QDialog, which rejects on
// Escape.
void TfEditChartTitle::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_PageDown) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfEditChartTitle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Memo1->setFocus();
}
